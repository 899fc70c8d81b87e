#pragma once

#include <QString>
#include <QStringList>

// The feed text decoders written the slow, plain way they are defined, for proving the fast
// ones against: every step its own pass, every replacement a fresh search from the start.
namespace brindle::reference {

// Replace the first occurrence, then search again from the start, until none is left. The
// replacement must not contain find.
QString replaceRepeated(QString text, const QString &find, const QString &replacement);

// The fixed entities and CDATA markers one after the other, each replaced repeatedly, then
// one pass per code from &#033; to &#255;.
QString decodeEntities(QString text);

// The text's bytes through the code page, cut at the first zero byte, decoded by Qt's own
// UTF-8 decoder with the byte-order mark kept.
QString decodeUtf8(const QString &text);

// The feed files of the test data, and those below the folder named in
// BRINDLE_DECODING_CORPUS when there is one: real feeds to compare the fast paths on.
QStringList feedFilePaths();

} // namespace brindle::reference
