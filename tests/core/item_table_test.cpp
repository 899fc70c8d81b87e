// Runs of tag changes written at once: only the items in the run whose tag still reads as it
// did are changed.
#include "core/item_table.h"
#include "core/settings_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindle;
using namespace Qt::StringLiterals;

TEST(ItemTableTags, ARunChangesOnlyItsItemsThatStillReadAsBefore)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(u"machine.db"_s), SettingsStore::inMemory());
    ItemTable &items = store.items(Hive::LocalMachine);
    const QStringList tags = {u"<NEW><UNREAD>"_s, u"<NEW><UNREAD>"_s, u"<READ>"_s,
                              QString(),          u"<NEW><UNREAD>"_s, u"<NEW><UNREAD>"_s};
    for (const QString &site : {u"AAAA0001"_s, u"BBBB0002"_s}) {
        for (int n = 1; n <= int(tags.size()); ++n) {
            items.setTexts(
                site, n,
                {{ItemDetails::Title, u"item %1"_s.arg(n)}, {ItemTable::tagColumn, tags[n - 1]}});
        }
    }
    items.removeItem(u"AAAA0001"_s, 2);
    items.replaceTags({{u"aaaa0001"_s, 1, 5, u"<NEW><UNREAD>"_s, u"<UNREAD>"_s},
                       {u"AAAA0001"_s, 4, 4, QString(), u"<READ>"_s}});

    const auto tagsOf = [&items](const QString &site) {
        QStringList read;
        for (int n = 1; n <= 6; ++n)
            read << items.value(site, n, ItemTable::tagColumn).toText();
        return read;
    };
    // Item 2 is gone and stays gone; 3 read otherwise; 6 lies past the run.
    EXPECT_EQ(tagsOf(u"AAAA0001"_s), (QStringList{u"<UNREAD>"_s, QString(), u"<READ>"_s,
                                                  u"<READ>"_s, u"<UNREAD>"_s, u"<NEW><UNREAD>"_s}));
    EXPECT_TRUE(items.value(u"AAAA0001"_s, 2, ItemDetails::Title).isMissing());
    EXPECT_EQ(tagsOf(u"BBBB0002"_s), tags) << "another subscription's items";
}
