#pragma once

#include <QByteArrayView>
#include <QLatin1String>
#include <QString>
#include <QStringView>

namespace brindle {

// A text held in as few bytes as it can be without changing it: one byte a character while every
// character is below U+0100 (nearly every news title), two otherwise. It gives back exactly the
// QString it was made from, lone surrogates and the difference between null and empty included.
// A pointer wide: the length lies in front of the characters.
class CompactText
{
public:
    CompactText() noexcept = default;
    explicit CompactText(QStringView text);
    explicit CompactText(const QString &text) : CompactText(QStringView(text)) {}
    // The same as made from QString::fromUtf8(text), without the QString when text is ASCII.
    static CompactText fromUtf8(QByteArrayView text);
    ~CompactText() { release(); }
    CompactText(CompactText &&other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
    CompactText &operator=(CompactText &&other) noexcept;
    CompactText(const CompactText &) = delete;
    CompactText &operator=(const CompactText &) = delete;

    QString toString() const;
    bool isNull() const { return !m_data; }
    qsizetype size() const { return m_data ? qsizetype(header() & kSizeMask) : 0; }
    // One byte a character: latin1() holds the text; otherwise utf16() does.
    bool isNarrow() const { return !(header() & kWide); }
    QLatin1String latin1() const { return QLatin1String(characters(), size()); }
    QStringView utf16() const
    {
        return QStringView(reinterpret_cast<const char16_t *>(characters()), size());
    }
    // Equal as QStrings are: a null text equals an empty one.
    bool operator==(QStringView text) const;
    bool operator!=(QStringView text) const { return !(*this == text); }

private:
    static constexpr quint32 kWide = 0x80000000u;
    static constexpr quint32 kSizeMask = ~kWide;

    // Takes the memory for size characters of one or two bytes and writes the header; where the
    // characters go.
    char *allocate(qsizetype size, bool narrow);
    quint32 header() const;
    const char *characters() const { return m_data ? m_data + sizeof(quint32) : nullptr; }
    void release() noexcept;

    // The header (length, and kWide for two bytes a character), then the characters; null for a
    // null text.
    char *m_data = nullptr;
};

} // namespace brindle
