#pragma once

#include <QByteArray>

namespace brindle {

// A document that is no well-formed XML only for its '&'s made readable: a bare '&' becomes
// "&amp;", a common HTML entity ("&nbsp;", "&mdash;", ...) its numeric reference, and any other
// unknown entity "&amp;name;", so that it shows as written. The five XML entities and numeric
// references stay. For UTF-8 or single-byte text.
QByteArray withHtmlReferencesMended(const QByteArray &bytes);

} // namespace brindle
