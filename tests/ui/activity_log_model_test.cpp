/*
 * Checks that ActivityLogModel mirrors an ActivityLog. It covers rows for lines logged before and
 * after the model exists, the row signals when the log drops its oldest line at its limit, a
 * single reset on clear, and the icon each line kind takes from an ImageList. A fixed clock and a
 * US English locale make each row's time prefix predictable.
 */
#include "core/activity_log.h"
#include "ui/activity_log_model.h"
#include "ui/image_list.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

namespace {

ActivityLog::Clock fixedClock()
{
    // Every line is stamped 11 Dec 2015 16:14:08, which shows as "Fri Dec 11 - 16.14.08".
    return [] { return QDateTime(QDate(2015, 12, 11), QTime(16, 14, 8)); };
}

// The display text of each row in order, for comparison with the log's own lines.
QStringList shownTexts(const ActivityLogModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row).data().toString();
    return texts;
}

QStringList logTexts(const ActivityLog &log)
{
    QStringList texts;
    for (const LogLine &line : log.lines())
        texts << line.text;
    return texts;
}

} // namespace

TEST(ActivityLogModel, FollowsTheTrimAndClear)
{
    ActivityLog log(fixedClock(), QLocale(QLocale::English, QLocale::UnitedStates));
    log.add(u"before the model"_s, LogInformation);
    ImageList images;
    ActivityLogModel model(log, &images);
    // The tester checks the model's consistency on each change and stops the test at the first
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data().toString(), u"Fri Dec 11 - 16.14.08 - before the model"_s);

    QStringList events;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
                     [&](const QModelIndex &, int first, int last) {
                         events << u"remove %1-%2"_s.arg(first).arg(last);
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, &model,
                     [&](const QModelIndex &, int first, int last) {
                         events << u"insert %1-%2"_s.arg(first).arg(last);
                     });
    // Together with the first line this fills the log to maxLines; the expectations below show
    // that this is 201 lines.
    for (int n = 2; n <= ActivityLog::maxLines; ++n)
        log.add(u"line %1"_s.arg(n), LogInformation);
    EXPECT_EQ(model.rowCount(), 201);
    EXPECT_EQ(events.size(), 200);
    // Each new line is inserted at the end of the rows.
    EXPECT_EQ(events.last(), u"insert 200-200"_s);
    // Below the limit no row is removed.
    EXPECT_FALSE(events.contains(u"remove 0-0"_s));

    // The 202nd line pushes the oldest out first.
    events.clear();
    log.add(u"line 202"_s, LogWarning);
    // The removal comes before the insert, so the model never holds more than the limit.
    EXPECT_EQ(events, QStringList({u"remove 0-0"_s, u"insert 200-200"_s}));
    ASSERT_EQ(model.rowCount(), 201);
    EXPECT_TRUE(model.index(0).data().toString().endsWith(u" - line 2"_s));
    EXPECT_TRUE(model.index(200).data().toString().endsWith(u" - line 202"_s));
    EXPECT_EQ(shownTexts(model), logTexts(log));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    log.clear();
    // Clearing gives one reset rather than a removal per row.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    // The model keeps following the log after a reset.
    log.add(u"after clear"_s, LogError);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(shownTexts(model), logTexts(log));
}

TEST(ActivityLogModel, EachLineShowsTheIconOfItsKind)
{
    ActivityLog log(fixedClock(), QLocale(QLocale::English, QLocale::UnitedStates));
    ImageList images;
    ActivityLogModel model(log, &images);
    const struct
    {
        qint32 kind;
        QString customKey;
        QString shownKey; // empty: no icon
    } cases[] = {
        {LogInformation, {}, u"log_info"_s},
        {LogError, {}, u"log_error"_s},
        {LogDownloadFinished, {}, u"log_dl_done"_s},
        {8, {}, u"log_info"_s},
        {LogCustom, u"tray_icon"_s, u"tray_icon"_s},
        {LogCustom, u"browser"_s, u"browser"_s},
        {LogCustom, u"NOSUCHKEY"_s, {}},
    };
    // Each kind is logged once with a two-line text; the displayed row keeps the newline.
    for (const auto &c : cases)
        log.add(u"two\nlines"_s, c.kind, c.customKey);
    ASSERT_EQ(model.rowCount(), int(std::size(cases)));
    for (int row = 0; row < model.rowCount(); ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = model.index(row);
        EXPECT_TRUE(index.data().toString().endsWith(u" - two\nlines"_s));
        const QVariant icon = index.data(Qt::DecorationRole);
        // Kind 8 falls back to the information icon, and an unknown custom key gives no icon at
        // all.
        if (cases[row].shownKey.isEmpty()) {
            EXPECT_FALSE(icon.isValid());
        } else {
            ASSERT_TRUE(icon.isValid());
            // Equal cache keys show that the row holds the same icon ImageList gives for that key.
            EXPECT_EQ(icon.value<QIcon>().cacheKey(), images.icon(cases[row].shownKey).cacheKey());
        }
    }
    EXPECT_FALSE(model.index(0).data(Qt::ToolTipRole).isValid());

    // Without an ImageList the model shows the same rows, but without icons.
    ActivityLogModel plain(log, nullptr);
    EXPECT_EQ(plain.rowCount(), model.rowCount());
    EXPECT_FALSE(plain.index(0).data(Qt::DecorationRole).isValid());
}
