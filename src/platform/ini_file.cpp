#include "platform/ini_file.h"

#include "platform/code_page.h"

#include <QFile>
#include <QFileInfo>

namespace brindle::platform {
namespace {

constexpr qint64 kBlockSize = 64 * 1024;
// A longer line keeps its start and its last non-blank byte: enough to find its key, cut its
// value and see whether the value is quoted, without holding a huge line in memory.
constexpr qsizetype kLineCap = 64 * 1024;
constexpr qsizetype kValueLength = 254;

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedStart(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front().unicode()))
        text = text.mid(1);
    return text;
}

QStringView trimmedEnd(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.back().unicode()))
        text.chop(1);
    return text;
}

struct Line
{
    QByteArray head;       // at most kLineCap bytes
    bool cut = false;      // bytes after the head were dropped
    char lastNonBlank = 0; // of the whole line
};

// Reads a file in blocks, one line at a time; CR and LF both end a line, so CR LF, LF and CR
// files read alike (the empty line between CR and LF is skipped like any blank line).
class LineReader
{
public:
    explicit LineReader(QFile &file) : m_file(file) {}

    bool next(Line &line)
    {
        line = Line();
        bool any = false;
        while (fill()) {
            any = true;
            const char *data = m_block.constData();
            qsizetype end = m_pos;
            while (end < m_block.size() && data[end] != '\n' && data[end] != '\r')
                ++end;
            append(line, data + m_pos, end - m_pos);
            m_pos = end;
            if (end < m_block.size()) {
                ++m_pos;
                return true;
            }
        }
        return any;
    }

private:
    bool fill()
    {
        if (m_pos < m_block.size())
            return true;
        m_block = m_file.read(kBlockSize);
        m_pos = 0;
        return !m_block.isEmpty();
    }

    static void append(Line &line, const char *data, qsizetype size)
    {
        for (qsizetype i = size - 1; i >= 0; --i) {
            if (data[i] != ' ' && data[i] != '\t') {
                line.lastNonBlank = data[i];
                break;
            }
        }
        const qsizetype room = kLineCap - line.head.size();
        line.head.append(data, qMin(room, size));
        if (size > room)
            line.cut = true;
    }

    QFile &m_file;
    QByteArray m_block;
    qsizetype m_pos = 0;
};

QStringView sectionName(QStringView header)
{
    QStringView name = header.mid(1);
    const qsizetype close = name.lastIndexOf(u']');
    if (close >= 0)
        name = name.left(close);
    return trimmedEnd(trimmedStart(name));
}

QString valueOf(QStringView value, const Line &line)
{
    value = trimmedStart(value);
    if (!value.isEmpty() && (value.front() == u'"' || value.front() == u'\'')) {
        const char16_t quote = value.front().unicode();
        if (line.cut) {
            // The closing quote lies beyond the head; only the opening one is within the value's
            // first 254 characters.
            if (static_cast<unsigned char>(line.lastNonBlank) == quote)
                value = value.mid(1);
        } else if (value.size() >= 2 && value.back() == quote) {
            value = value.mid(1).chopped(1);
        }
    }
    return value.left(kValueLength).toString();
}

} // namespace

QString readIniValue(const QString &section, const QString &key, const QString &iniFilePath)
{
    // Regular files only: a folder cannot be read, and opening a pipe or a device could block or
    // never end.
    if (!QFileInfo(iniFilePath).isFile())
        return QString();
    QFile file(iniFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();

    LineReader reader(file);
    Line line;
    bool inSection = false;
    while (reader.next(line)) {
        const QString text = codepage::toText(line.head);
        QStringView view = trimmedStart(text);
        if (!line.cut)
            view = trimmedEnd(view);
        if (view.isEmpty() || view.front() == u';')
            continue;
        if (view.front() == u'[') {
            if (inSection)
                return QString(); // only the first section of that name counts
            inSection = sectionName(view).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = view.indexOf(u'=');
        if (equals < 0)
            continue;
        if (trimmedEnd(view.left(equals)).compare(key, Qt::CaseInsensitive) == 0)
            return valueOf(view.mid(equals + 1), line);
    }
    return QString();
}

} // namespace brindle::platform
