// A store of the layout before items had tables of their own, written here row by row as that
// program wrote it, opened by this one.
#include "core/app_context.h"
#include "core/hive_database.h"
#include "core/item_table.h"
#include "core/settings_store.h"
#include "support/sqlite_rows.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// The subscription key the first test fills with numbered item subkeys; it is written in this
// case, while items are later read by the lower-case id.
const QString kSite = u"Software\\Brindle\\Subscriptions\\8F99AB01"_s;

// Keys by path with every key above them, values typed as that program stored them.
class Version2File
{
public:
    // Builds the old schema: a keys table and a vals table, the partial index on tag and title
    // values, and a root key row. It stamps user_version 2, which the tests expect to read 3 after
    // the upgrade and still 2 when it fails.
    explicit Version2File(const QString &file)
    {
        sqlite3_open(file.toUtf8().constData(), &m_db);
        exec(u"CREATE TABLE keys(id INTEGER PRIMARY KEY, folded TEXT NOT NULL UNIQUE, name TEXT "
             "NOT NULL)"_s);
        exec(u"CREATE TABLE vals(key INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL, "
             "type INTEGER NOT NULL, value, PRIMARY KEY(key, folded)) WITHOUT ROWID"_s);
        exec(u"CREATE INDEX vals_shown ON vals(key, folded, type, value) WHERE folded IN "
             "('tag','title')"_s);
        exec(u"INSERT INTO keys(folded, name) VALUES('', '')"_s);
        exec(u"PRAGMA user_version=2"_s);
    }
    // Closing here lets each test scope the writer in braces, so the file is closed before
    // SettingsStore opens it.
    ~Version2File() { sqlite3_close(m_db); }

    void text(const QString &path, const QString &name, const QString &text)
    {
        // Type 1 with the text as an SQL literal; each single quote is doubled so "it's the first"
        // survives the insert.
        value(path, name, 1, u"'"_s + QString(text).replace(u"'"_s, u"''"_s) + u"'"_s);
    }
    void number(const QString &path, const QString &name, int number)
    {
        // Type 4, with the number written bare into the INSERT.
        value(path, name, 4, QString::number(number));
    }
    // Inserts one row for each prefix of the path, so "A\B\C" adds a, a\b and a\b\c folded to
    // lower case, each named by its last part. INSERT OR IGNORE skips prefixes an earlier call
    // already made, since folded is unique.
    void key(const QString &path)
    {
        const QStringList parts = path.split(u'\\');
        for (int k = 1; k <= parts.size(); ++k) {
            const QString folded = parts.mid(0, k).join(u'\\').toLower();
            exec(u"INSERT OR IGNORE INTO keys(folded, name) VALUES('%1', '%2')"_s.arg(
                folded, parts[k - 1]));
        }
    }

private:
    // Makes the key chain first, then inserts the value against the id found by the lower-cased
    // path. The name is folded too, so a second value with the same name under one key breaks the
    // primary key and fails the ASSERT.
    void value(const QString &path, const QString &name, int type, const QString &literal)
    {
        key(path);
        exec(u"INSERT INTO vals SELECT id, '%1', '%2', %3, %4 FROM keys WHERE folded = '%5'"_s.arg(
            name.toLower(), name, QString::number(type), literal, path.toLower()));
    }
    void exec(const QString &sql)
    {
        // ASSERT_EQ in a void helper returns only from this helper, but it still records the
        // failure with the SQL that caused it.
        ASSERT_EQ(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sql.toStdString();
    }

    sqlite3 *m_db = nullptr;
};

} // namespace

TEST(ItemMigration, MovesEveryItemAndLeavesWhatIsNoItemAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"machine.db"_s);
    {
        Version2File old(file);
        // The count says 3, yet items 3 and 12 are still moved below, so the count neither limits
        // nor chooses which keys are items.
        old.number(kSite, u"Total Items"_s, 3);
        old.text(kSite + u"\\1"_s, u"Title"_s, u"One"_s);
        old.text(kSite + u"\\1"_s, u"Tag"_s, u"<NEW><UNREAD>"_s);
        old.text(kSite + u"\\1"_s, u"Link"_s, u"http://example.org/1"_s);
        old.text(kSite + u"\\1"_s, u"Description"_s, u"it's the first"_s);
        old.text(kSite + u"\\1"_s, u"Extra"_s, u"not an item's value"_s);
        old.number(kSite + u"\\2"_s, u"Tag"_s, 5);     // a number where a text belongs
        old.text(kSite + u"\\2"_s, u"Title"_s, u""_s); // empty reads as missing
        // A subkey under an item keeps that item's key alive after its values move.
        old.text(kSite + u"\\2\\Below"_s, u"Title"_s, u"a subkey"_s);
        old.key(kSite + u"\\3"_s); // an item with no values
        old.text(kSite + u"\\12"_s, u"Title"_s, u"past the count"_s);
        old.text(kSite + u"\\01"_s, u"Title"_s, u"no item number"_s);
        // A key of the same shape outside the subscription key is left where it is.
        old.text(u"Software\\Brindle\\Groups\\12345678\\1"_s, u"Title"_s, u"a group's"_s);
    }
    // Opening the old file runs the upgrade; the second store is kept in memory.
    SettingsStore store(file, SettingsStore::inMemory());
    const Hive lm = Hive::LocalMachine;
    ItemTable &items = store.items(lm);
    const QString site = u"8f99ab01"_s; // any case names the subscription

    EXPECT_EQ(items.value(site, 1, ItemDetails::Title).toText(), u"One"_s);
    EXPECT_EQ(items.value(site, 1, ItemTable::tagColumn).toText(), u"<NEW><UNREAD>"_s);
    EXPECT_EQ(items.value(site, 1, ItemDetails::Link).toText(), u"http://example.org/1"_s);
    EXPECT_EQ(items.value(site, 1, ItemDetails::Description).toText(), u"it's the first"_s);
    // A number stored where the tag text belongs moves as a number and is not turned into text.
    EXPECT_EQ(items.value(site, 2, ItemTable::tagColumn), StoreValue::fromNumber(5));
    EXPECT_TRUE(items.value(site, 2, ItemDetails::Title).isMissing());
    EXPECT_EQ(items.value(site, 12, ItemDetails::Title).toText(), u"past the count"_s);
    std::vector<int> positions;
    // The visit yields 1, 2, 3 and 12: item 3 is listed though it had no values, and 12 though it
    // lies past the stored count.
    items.visitTitlesAndTags(site, [&positions](int position, CompactText &&, const StoreValue &) {
        positions.push_back(position);
    });
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 12}));

    // What is no item's stays a key; item keys go once nothing else holds them.
    EXPECT_EQ(store.GetValue(lm, kSite + u"\\01"_s, u"Title"_s).toText(), u"no item number"_s);
    // Extra is no item column, so it stays under the item key while the moved Title is gone from
    // there.
    EXPECT_EQ(store.GetValue(lm, kSite + u"\\1"_s, u"Extra"_s).toText(), u"not an item's value"_s);
    EXPECT_TRUE(store.GetValue(lm, kSite + u"\\1"_s, u"Title"_s).isMissing());
    EXPECT_EQ(store.GetValue(lm, kSite + u"\\2\\Below"_s, u"Title"_s).toText(), u"a subkey"_s);
    EXPECT_EQ(store.GetValue(lm, u"Software\\Brindle\\Groups\\12345678\\1"_s, u"Title"_s).toText(),
              u"a group's"_s);
    EXPECT_EQ(store.GetValue(lm, kSite, u"Total Items"_s).toNumber(), 3);
    // CreateKey reports true only when it had to make the key: item 2's key survived because of
    // its subkey, while the empty item 3 key was removed.
    EXPECT_FALSE(store.CreateKey(lm, kSite + u"\\2"_s)) << "held by its subkey";
    EXPECT_TRUE(store.CreateKey(lm, kSite + u"\\3"_s)) << "an empty item key goes";

    // Four items, namely 1, 2, 3 and 12, all in one subscription.
    EXPECT_EQ(store.takeUpgradeNotes(),
              QStringList{u"The settings store "_s + file +
                          u" was brought to the new layout: 4 items of 1 subscriptions moved to "
                          "tables of their own"_s});
    // Taking the notes empties them, so a second call returns none.
    EXPECT_TRUE(store.takeUpgradeNotes().isEmpty()) << "told once";
    // The file itself is now at version 3 and has lost the old vals_shown index.
    EXPECT_EQ(rows(file, "PRAGMA user_version"), QStringList{u"3"_s});
    EXPECT_TRUE(rows(file, "SELECT name FROM sqlite_master WHERE name = 'vals_shown'").isEmpty());
    // The key the upgrade looks under is the one the program keeps its subscriptions in.
    EXPECT_EQ(fillAppContext(store, dir.path()).subscriptionsKey.toCaseFolded().toUtf8(),
              QByteArray(HiveDatabase::subscriptionsPath));
}

TEST(ItemMigration, AStoreThatCannotBeBroughtOverStaysAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"machine.db"_s);
    {
        Version2File old(file);
        old.text(kSite + u"\\1"_s, u"Title"_s, u"One"_s);
    }
    // A table of the new layout already there (a half-made file): the step fails.
    sqlite3 *db = nullptr;
    // The stray table is made through a separate connection that is closed before SettingsStore
    // opens the file.
    sqlite3_open(file.toUtf8().constData(), &db);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE items(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    SettingsStore store(file, SettingsStore::inMemory());
    // The failed file is reported as unreadable instead of being opened half-converted.
    EXPECT_EQ(store.unreadableFiles(), QStringList{file});
    // A version still at 2 and the single value row still in vals show the failed upgrade left no
    // partial change behind.
    EXPECT_EQ(rows(file, "PRAGMA user_version"), QStringList{u"2"_s});
    EXPECT_EQ(rows(file, "SELECT count(*) FROM vals"), QStringList{u"1"_s});
}
