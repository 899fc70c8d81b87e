#include "cli/json_text.h"

namespace brindle::cli {

QByteArray jsonString(QStringView text)
{
    QByteArray out;
    // Two extra bytes for the quotes; the array still grows when a character needs an escape or
    // more than one UTF-8 byte.
    out.reserve(text.size() + 2);
    out.append('"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out.append("\\\"");
            break;
        case u'\\':
            out.append("\\\\");
            break;
        case u'\n':
            out.append("\\n");
            break;
        case u'\r':
            out.append("\\r");
            break;
        case u'\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append("0123456789abcdef"[c >> 4]);
                out.append("0123456789abcdef"[c & 0xF]);
            } else if (ch.isSurrogate()) {
                // Kept as escapes so that a lone half never makes the output invalid UTF-8.
                out.append("\\u");
                out.append(QByteArray::number(c, 16).rightJustified(4, '0'));
            } else {
                out.append(QStringView(&ch, 1).toUtf8());
            }
        }
    }
    out.append('"');
    return out;
}

} // namespace brindle::cli
