#pragma once

#include <QString>

namespace brindle {

// The validators of an HTTP answer (its ETag and Last-Modified headers), kept to ask the server
// next time whether the resource changed since (If-None-Match, If-Modified-Since). Opaque text,
// one character per byte of the header, never parsed; empty when absent.
struct HttpValidators
{
    QString etag;
    QString lastModified;

    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
    friend bool operator==(const HttpValidators &a, const HttpValidators &b)
    {
        return a.etag == b.etag && a.lastModified == b.lastModified;
    }
    friend bool operator!=(const HttpValidators &a, const HttpValidators &b) { return !(a == b); }
};

// Longer validators are neither kept nor sent.
inline constexpr qsizetype kMaxValidatorLength = 1024;

// A value fit to keep and to send back in a header: at most kMaxValidatorLength bytes, nothing
// outside the one-byte range and no control characters but tab; "" for anything else.
inline QString usableValidator(const QString &value)
{
    if (value.size() > kMaxValidatorLength)
        return QString();
    for (const QChar c : value) {
        if (c.unicode() > 0xff || (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f)
            return QString();
    }
    return value;
}

} // namespace brindle
