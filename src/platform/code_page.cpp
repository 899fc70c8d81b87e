#include "platform/code_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindle::codepage {
namespace {

// Bytes 0x80-0x9F; 0xA0-0xFF are the Latin-1 characters of the same number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The same 32 characters sorted, each with its byte, for looking bytes up by character.
struct ByteOf
{
    char16_t ch;
    unsigned char byte;
};
constexpr std::array<ByteOf, 32> kHighControlBytes = [] {
    std::array<ByteOf, 32> sorted{};
    for (std::size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = {kHighControls[i], static_cast<unsigned char>(0x80 + i)};
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        for (std::size_t k = i; k > 0 && sorted[k].ch < sorted[k - 1].ch; --k) {
            const ByteOf swapped = sorted[k];
            sorted[k] = sorted[k - 1];
            sorted[k - 1] = swapped;
        }
    }
    return sorted;
}();

int highControlByte(char16_t ch)
{
    const auto found =
        std::lower_bound(kHighControlBytes.begin(), kHighControlBytes.end(), ch,
                         [](const ByteOf &entry, char16_t c) { return entry.ch < c; });
    return found != kHighControlBytes.end() && found->ch == ch ? found->byte : -1;
}

} // namespace

QChar toChar(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kHighControls[byte - 0x80]);
    return QChar(char16_t(byte));
}

int toByte(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    return highControlByte(u);
}

QString toText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString(0, Qt::Uninitialized);
    // Widened as Latin-1, which Qt does many bytes at a time; then the bytes 0x80..0x9F, the
    // only ones the code page reads otherwise, looked for many at a time.
    QString text = QString::fromLatin1(bytes);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const char *in = bytes.constData();
    const qsizetype size = bytes.size();
    const auto mend = [&](qsizetype i) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b >= 0x80 && b < 0xA0)
            out[i] = kHighControls[b - 0x80];
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the sign bits of the bytes tell whether any is 0x80 or above.
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        if (_mm_movemask_epi8(chunk) != 0) {
            for (int k = 0; k < 16; ++k)
                mend(i + k);
        }
    }
#else
    // Eight at a time: a word with none of its sign bits set holds none of them.
    for (; i + 8 <= size; i += 8) {
        quint64 word = 0;
        std::memcpy(&word, in + i, sizeof word);
        if (word & 0x8080808080808080ull) {
            for (int k = 0; k < 8; ++k)
                mend(i + k);
        }
    }
#endif
    for (; i < size; ++i)
        mend(i);
    return text;
}

QByteArray toBytes(QStringView text, Unmappable unmappable)
{
    // One byte per character is the rule, written in place; a character outside the code page
    // may take more (Utf8Bytes), and the array grows only from there on.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const char16_t *const units = text.utf16();
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = units[i];
        const int b = u < 0x80 || (u >= 0xA0 && u <= 0xFF) ? u : highControlByte(u);
        if (b < 0)
            break;
        *out++ = static_cast<char>(b);
    }
    if (i == text.size())
        return bytes;
    bytes.truncate(out - bytes.constData());
    for (; i < text.size(); ++i) {
        const int b = toByte(text[i]);
        if (b >= 0) {
            bytes.append(static_cast<char>(b));
            continue;
        }
        if (unmappable == Unmappable::QuestionMark) {
            // A surrogate pair is one character: one question mark.
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            bytes.append('?');
            continue;
        }
        qsizetype length = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            length = 2;
        bytes.append(text.mid(i, length).toUtf8());
        i += length - 1;
    }
    return bytes;
}

} // namespace brindle::codepage
