/*
 * Checks how ActivityLog turns each add call into a stamped line. An injected clock and locale fix
 * the stamp, the kind and an optional key pick an icon key, and the log keeps a bounded list whose
 * changes are announced through signals. Most tests build the log with a fixed or scripted clock
 * so the expected text is exact. The last test uses the default constructor and real time.
 */
#include "core/activity_log.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

// Friday 11 December 2015, 16:14:08.
const QDateTime kFriday(QDate(2015, 12, 11), QTime(16, 14, 8));

// Returns a clock that gives back the same captured instant on every call, so every line in a log
// built with it carries the same stamp.
ActivityLog::Clock fixedClock(const QDateTime &when)
{
    return [when] { return when; };
}

TEST(ActivityLogTest, LineIsStampedWithLocalNamesThenTheTextUnchanged)
{
    struct Case
    {
        QLocale locale;
        QDateTime when;
        QString text;
        QString line;
    };
    // A stamp is the abbreviated weekday, the abbreviated month and the two-digit day in the log's
    // locale, then the time as HH.mm.ss with dots. For example, 7 March 2016 09:05:01 gives "Mon
    // Mar 07 - 09.05.01". The text after the second " - " is kept unchanged, newlines and markup
    // included, and a null text leaves the trailing separator.
    const Case cases[] = {
        {QLocale(QLocale::English), kFriday, u"Feed updated"_s,
         u"Fri Dec 11 - 16.14.08 - Feed updated"_s},
        {QLocale(QLocale::English), QDateTime(QDate(2016, 3, 7), QTime(9, 5, 1)), u"x"_s,
         u"Mon Mar 07 - 09.05.01 - x"_s},
        {QLocale(QLocale::German, QLocale::Germany), kFriday, u"Feed updated"_s,
         u"Fr. Dez. 11 - 16.14.08 - Feed updated"_s},
        {QLocale(QLocale::English), kFriday, u"two\nlines \t<b>&amp;</b>"_s,
         u"Fri Dec 11 - 16.14.08 - two\nlines \t<b>&amp;</b>"_s},
        {QLocale(QLocale::English), kFriday, QString(), u"Fri Dec 11 - 16.14.08 - "_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ActivityLog log(fixedClock(c.when), c.locale);
        log.add(c.text, LogInformation);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().front().text, c.line);
    }
}

TEST(ActivityLogTest, EachLineShowsItsOwnSecondAndOffset)
{
    // The same instant seen from another offset is another stamp.
    const QDateTime utc(QDate(2015, 12, 11), QTime(16, 14, 8, 100), Qt::UTC);
    // Stamps drop the milliseconds rather than round them, so 08.900 still shows 08. They also use
    // each value's own offset, so the +3600 s copy of 16:14:08 UTC reads 17.14.08.
    const QDateTime times[] = {utc, utc.addMSecs(800), utc.addMSecs(900), utc.toOffsetFromUtc(3600),
                               utc};
    int next = 0;
    // The clock must be called exactly once per add. Each call consumes the next entry of times,
    // and a second call would shift every stamp and run past the five entries.
    ActivityLog log([&] { return times[next++]; }, QLocale(QLocale::English));
    for (int i = 0; i < 5; ++i)
        log.add(u"line"_s, LogInformation);
    QStringList texts;
    for (const LogLine &line : log.lines())
        texts << line.text;
    EXPECT_EQ(texts,
              QStringList({u"Fri Dec 11 - 16.14.08 - line"_s, u"Fri Dec 11 - 16.14.08 - line"_s,
                           u"Fri Dec 11 - 16.14.09 - line"_s, u"Fri Dec 11 - 17.14.08 - line"_s,
                           u"Fri Dec 11 - 16.14.08 - line"_s}));
}

TEST(ActivityLogTest, KindChoosesTheIcon)
{
    struct Case
    {
        qint32 kind;
        QString customKey;
        QString icon;
    };
    // Each known kind has its own icon key. A custom key is used only with LogCustom. Kinds with
    // no icon of their own, such as 0, 8, -1 and 998, fall back to log_info even when a key is
    // given.
    const Case cases[] = {
        {LogInformation, QString(), u"log_info"_s},
        {LogWarning, QString(), u"log_warning"_s},
        {LogError, QString(), u"log_error"_s},
        {LogQuery, QString(), u"log_query"_s},
        {LogDownloadStarted, QString(), u"log_dl_start"_s},
        {LogDownloadFinished, QString(), u"log_dl_done"_s},
        {LogPackageUnpacked, QString(), u"log_unpack"_s},
        {LogCustom, u"tray_icon"_s, u"tray_icon"_s},
        {LogError, u"tray_icon"_s, u"log_error"_s}, // the key counts for custom lines only
        {0, u"tray_icon"_s, u"log_info"_s},
        {8, QString(), u"log_info"_s},
        {-1, QString(), u"log_info"_s},
        {998, QString(), u"log_info"_s},
    };
    ActivityLog log(fixedClock(kFriday), QLocale(QLocale::English));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        log.add(u"event"_s, c.kind, c.customKey);
        EXPECT_EQ(log.lines().back().iconKey, c.icon);
    }
}

TEST(ActivityLogTest, HoldsAtMost201LinesDroppingTheOldestFirst)
{
    int tick = 0;
    // Each call is one second later than the previous one, so line n is stamped kFriday plus n-1
    // seconds.
    ActivityLog log([&tick] { return kFriday.addSecs(tick++); }, QLocale(QLocale::English));
    QStringList events;
    QObject::connect(&log, &ActivityLog::firstLineRemoved,
                     [&] { events << u"removed %1"_s.arg(log.lines().size()); });
    QObject::connect(&log, &ActivityLog::lineAdded,
                     [&] { events << u"added %1"_s.arg(log.lines().size()); });

    for (int i = 1; i <= 201; ++i)
        log.add(QString::number(i), LogInformation);
    ASSERT_EQ(log.lines().size(), 201);
    EXPECT_EQ(events.filter(u"removed"_s).size(), 0);
    EXPECT_TRUE(log.lines().front().text.endsWith(u"16.14.08 - 1"_s));

    events.clear();
    log.add(u"202"_s, LogWarning);
    ASSERT_EQ(log.lines().size(), 201);
    // The removal is announced (with the line already gone) before the new line.
    EXPECT_EQ(events, (QStringList{u"removed 200"_s, u"added 201"_s}));
    EXPECT_TRUE(log.lines().front().text.endsWith(u" - 2"_s));
    EXPECT_TRUE(log.lines().back().text.endsWith(u"16.17.29 - 202"_s));
    EXPECT_EQ(log.lines().back().iconKey, u"log_warning"_s);

    log.add(u"203"_s, LogInformation);
    EXPECT_EQ(log.lines().size(), 201);
    EXPECT_TRUE(log.lines().front().text.endsWith(u" - 3"_s));
}

TEST(ActivityLogTest, ClearEmptiesTheLog)
{
    ActivityLog log(fixedClock(kFriday), QLocale(QLocale::English));
    for (int i = 0; i < 5; ++i)
        log.add(u"old"_s, LogInformation);
    // The spy starts after the five adds, so it counts only the signal sent by clear.
    QSignalSpy cleared(&log, &ActivityLog::cleared);

    log.clear();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(log.lines().isEmpty());

    log.add(u"new"_s, LogError);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().front().text, u"Fri Dec 11 - 16.14.08 - new"_s);
}

TEST(ActivityLogTest, DefaultLogStampsWithTheCurrentTime)
{
    const QDateTime before = QDateTime::currentDateTime();
    ActivityLog log;
    log.add(u"Starting"_s, LogInformation);
    const QDateTime after = QDateTime::currentDateTime();

    ASSERT_EQ(log.lines().size(), 1);
    const QRegularExpressionMatch match =
        QRegularExpression(u"^.+ \\d\\d - (\\d\\d\\.\\d\\d\\.\\d\\d) - Starting$"_s)
            .match(log.lines().front().text);
    ASSERT_TRUE(match.hasMatch()) << log.lines().front().text.toStdString();
    const QString time = match.captured(1);
    // The second may change between reading before and after, so either stamp is accepted. Both
    // are formatted as local wall-clock time.
    EXPECT_TRUE(time == before.toString(u"HH.mm.ss") || time == after.toString(u"HH.mm.ss"))
        << time.toStdString();
}

} // namespace
} // namespace brindle
