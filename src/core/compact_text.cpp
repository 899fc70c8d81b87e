#include "core/compact_text.h"

#include <cstring>
#include <new>

namespace brindle {
namespace {

// The header of every empty text, which needs no memory of its own.
alignas(quint32) const char kEmpty[sizeof(quint32)] = {};

// Eight bytes at a time: a title is looked at for every item of every start.
bool isAscii(const char *bytes, qsizetype size)
{
    quint64 all = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        all |= word;
    }
    for (; i < size; ++i)
        all |= static_cast<unsigned char>(bytes[i]);
    return (all & 0x8080808080808080ull) == 0;
}

} // namespace

CompactText::CompactText(QStringView text)
{
    if (text.isNull())
        return;
    const qsizetype size = text.size();
    if (size == 0) {
        m_data = const_cast<char *>(kEmpty);
        return;
    }
    // Titles have nowhere near 2^31 characters; a longer text does not fit the header.
    if (quint64(size) > kSizeMask)
        qBadAlloc();
    const char16_t *source = text.utf16();
    char16_t all = 0;
    for (qsizetype i = 0; i < size; ++i)
        all |= source[i];
    const bool narrow = all < 0x100;
    char *target = allocate(size, narrow);
    if (narrow) {
        for (qsizetype i = 0; i < size; ++i)
            target[i] = char(source[i]);
    } else {
        std::memcpy(target, source, std::size_t(size) * 2);
    }
}

CompactText CompactText::fromUtf8(QByteArrayView text)
{
    const qsizetype size = text.size();
    if (text.isNull() || size == 0 || !isAscii(text.data(), size) || quint64(size) > kSizeMask)
        return CompactText(QString::fromUtf8(text));
    // ASCII is one byte a character in UTF-8 as it is here.
    CompactText out;
    std::memcpy(out.allocate(size, true), text.data(), std::size_t(size));
    return out;
}

char *CompactText::allocate(qsizetype size, bool narrow)
{
    m_data =
        static_cast<char *>(::operator new(sizeof(quint32) + std::size_t(size) * (narrow ? 1 : 2)));
    const quint32 header = quint32(size) | (narrow ? 0 : kWide);
    std::memcpy(m_data, &header, sizeof header);
    return m_data + sizeof(quint32);
}

CompactText &CompactText::operator=(CompactText &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = other.m_data;
        other.m_data = nullptr;
    }
    return *this;
}

void CompactText::release() noexcept
{
    if (m_data != kEmpty)
        ::operator delete(m_data);
    m_data = nullptr;
}

quint32 CompactText::header() const
{
    quint32 value = 0;
    if (m_data)
        std::memcpy(&value, m_data, sizeof value);
    return value;
}

QString CompactText::toString() const
{
    if (!m_data)
        return QString();
    // Copied as they are: QString::fromUtf16 would drop a leading byte order mark.
    if (!isNarrow())
        return QString(reinterpret_cast<const QChar *>(characters()), size());
    return QString::fromLatin1(characters(), size());
}

bool CompactText::operator==(QStringView text) const
{
    if (text.size() != size())
        return false;
    if (text.isEmpty())
        return true;
    return isNarrow() ? text.compare(latin1()) == 0 : text == utf16();
}

} // namespace brindle
