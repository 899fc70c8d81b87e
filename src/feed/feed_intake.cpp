/*
 * Runs a feed's downloaded bytes through normaliseFeedEncoding, warns once per unknown declared
 * encoding name, then converts Atom to RSS or mends the RSS forms.
 */
#include "feed/feed_intake.h"

#include "feed/atom_feed.h"
#include "feed/feed_encoding.h"
#include "feed/rss_forms.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

namespace brindle {
namespace {

Q_LOGGING_CATEGORY(intakeLog, "brindle.feed.intake")

void logUnknownEncoding(const QString &name)
{
    static QMutex mutex;
    static QSet<QString> logged;
    // The set outlives each call, so the lock keeps the check and the insert together.
    const QMutexLocker lock(&mutex);
    if (logged.contains(name))
        return;
    logged.insert(name);
    qCWarning(intakeLog) << "unknown feed encoding, read as it is:" << name;
}

} // namespace

QByteArray takeInFeed(const QByteArray &bytes, const QString &address)
{
    const FeedEncoding encoded = normaliseFeedEncoding(bytes);
    if (!encoded.unknownName.isEmpty())
        logUnknownEncoding(encoded.unknownName);
    if (startsAsAtom(encoded.bytes)) {
        const QByteArray rss = atomToRss(encoded.bytes, encoded.utf8, address);
        // An empty conversion falls back to the normalised Atom bytes.
        return rss.isEmpty() ? encoded.bytes : rss;
    }
    return mendRssForms(encoded.bytes);
}

} // namespace brindle
