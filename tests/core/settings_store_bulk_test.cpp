// The store's bulk operations against the value-by-value ones they stand in for.
#include "core/settings_store.h"
#include "support/sqlite_rows.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace brindle;
using brindle::testing::rows;
using namespace Qt::StringLiterals;

namespace {

const Hive lm = Hive::LocalMachine;
const QString kSite = u"Software\\Brindle\\Subscriptions\\8F99"_s;

// Every key and value of a hive file: what two ways of writing must leave alike.
QStringList contents(const QString &file)
{
    // LEFT JOIN keeps keys without values as rows, and the folded columns hold the lower-case
    // forms, so both the names as written and their folded forms are compared. The expectation at
    // 253 shows each row's fields joined with '|'.
    return rows(file, "SELECT k.folded, k.name, v.folded, v.name, v.type, typeof(v.value), "
                      "v.value FROM keys k LEFT JOIN vals v ON v.key=k.id ORDER BY k.id, v.folded");
}

// A value as a line of readEach shows it.
QString shown(const StoreValue &value)
{
    // Missing shows as "-" and numbers get a "#" prefix; strings leave the switch and are quoted,
    // so a Title "Bee" shows as 'Bee' and a Tag of 7 as #7.
    switch (value.kind()) {
    case StoreValue::Kind::Missing:
        return u"-"_s;
    case StoreValue::Kind::Number:
        return u"#"_s + value.toText();
    case StoreValue::Kind::String:
        break;
    }
    return u"'"_s + value.toText() + u"'"_s;
}

// One line per subkey: its name and the values named.
QStringList readEach(SettingsStore &store, const QString &path, const QStringList &subkeys,
                     const QStringList &names)
{
    QStringList lines;
    for (const QString &subkey : subkeys) {
        QString line = subkey;
        for (const QString &name : names)
            line += u' ' + shown(store.GetValue(lm, path + u'\\' + subkey, name));
        lines << line;
    }
    return lines;
}

// Item-like keys with every kind of value a read must tell apart.
void fill(SettingsStore &store)
{
    // The names sort differently as text and as numbers ("2", "10"), differ in case ("B", "a"),
    // include a grandchild ("a\Deeper") and one key with no values ("Empty").
    for (const QString &subkey : {u"2"_s, u"10"_s, u"B"_s, u"a"_s, u"a\\Deeper"_s, u"Empty"_s})
        store.CreateKey(lm, kSite + u'\\' + subkey);
    store.CreateKey(lm, kSite + u"0\\1"_s); // a sibling whose path starts alike
    const auto set = [&store](const QString &subkey, const QString &name, const QVariant &value,
                              int type) {
        store.SetValue(lm, kSite + u'\\' + subkey, name, value, type);
    };
    set(u"2"_s, u"Title"_s, u"Second ü"_s, TypeString);
    set(u"2"_s, u"TAG"_s, u"<READ>"_s, TypeString);
    set(u"2"_s, u"Link"_s, u"http://example.org/2"_s, TypeString);
    set(u"10"_s, u"title"_s, QString(), TypeString); // empty: reads as missing
    set(u"10"_s, u"Tag"_s, 7, TypeNumber);
    set(u"B"_s, u"Tag"_s, u"<UNREAD>"_s, TypeString);
    set(u"a"_s, u"Title"_s, u"First"_s, TypeString);
    set(u"a\\Deeper"_s, u"Title"_s, u"not a subkey"_s, TypeString);
    set(u"0\\1"_s, u"Title"_s, u"elsewhere"_s, TypeString);
    // A value on the parent key itself, which a read of its subkeys must not return.
    store.SetValue(lm, kSite, u"Title"_s, u"the key itself"_s, TypeString);
}

} // namespace

TEST(SettingsStoreBulk, SetStringsStoresWhatSetValueWould)
{
    QTemporaryDir dir;
    const QString bulkFile = dir.filePath(u"bulk.db"_s);
    const QString eachFile = dir.filePath(u"each.db"_s);
    // A name in capitals, an empty value, and a name with non-ASCII letters.
    QList<QPair<QString, QString>> values = {{u"TITLE"_s, u"News ü"_s},
                                             {u"Tag"_s, u"<NEW><UNREAD>"_s},
                                             {u"Link"_s, QString()},
                                             {u"Ünïcode Name"_s, u"x"_s}};
    // More values than one statement takes, and a name again after them: the later wins.
    for (int i = 0; i < 20; ++i)
        values.append({u"Field "_s + QString::number(i), QString::number(i)});
    values.append({u"link"_s, u"http://example.org/later"_s});
    // Outside a batch and inside one; over values there already (a number, another spelling);
    // under a key that does not exist (nothing is written).
    const auto prepare = [](SettingsStore &store) {
        store.CreateKey(lm, kSite + u"\\1"_s);
        store.SetValue(lm, kSite + u"\\1"_s, u"title"_s, u"old"_s, TypeString);
        store.SetValue(lm, kSite + u"\\1"_s, u"TAG"_s, 5, TypeNumber);
        store.CreateKey(lm, kSite + u"\\2"_s);
    };
    {
        // Only the machine hive is on disk; the user hive is kept in memory.
        SettingsStore bulk(bulkFile, SettingsStore::inMemory());
        prepare(bulk);
        // Key \1 already holds "title" as text and "TAG" as a number, so this call overwrites
        // both, under spellings that differ from the ones used here.
        bulk.setStrings(lm, kSite + u"\\1"_s, values);
        // The batch opens after \1 is written, so only the writes to \2 and \3 happen inside it.
        StoreBatch batch(bulk, lm);
        bulk.setStrings(lm, kSite + u"\\2"_s, values);
        bulk.setStrings(lm, kSite + u"\\3"_s, values);
        EXPECT_TRUE(batch.commit());
    }
    {
        SettingsStore each(eachFile, SettingsStore::inMemory());
        prepare(each);
        // The same writes one value at a time, in the same order, on a store prepared the same
        // way, so the two files must match row for row.
        for (const QString &key : {u"\\1"_s, u"\\2"_s, u"\\3"_s}) {
            for (const auto &[name, text] : values)
                each.SetValue(lm, kSite + key, name, text, TypeString);
        }
    }
    const QStringList stored = contents(bulkFile);
    EXPECT_EQ(stored, contents(eachFile));
    // Key \1 was given "title" by prepare, so the row keeps that spelling for both the name and
    // its folded form while the value becomes "News ü".
    EXPECT_TRUE(stored.contains(u"software\\brindle\\subscriptions\\8f99\\1|1|title|title|1|"
                                u"text|News ü"_s))
        << stored.join(u'\n').toStdString();
}

TEST(SettingsStoreBulk, WritingWhatAKeyHoldsAlreadyWritesNothingToTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.db"_s);
    SettingsStore store(file, SettingsStore::inMemory());
    const QString key = kSite + u"\\4"_s;
    QList<QPair<QString, QString>> values = {
        {u"Title"_s, u"Story"_s}, {u"Link"_s, QString()}, {u"Description"_s, u"Long text"_s}};
    store.CreateKey(lm, key);
    store.setStrings(lm, key, values);
    // The write-ahead log only grows when something is written, so an unchanged size means nothing
    // was written.
    const auto logSize = [&file] { return QFileInfo(file + u"-wal"_s).size(); };
    const qint64 before = logSize();
    // The first setStrings on the new key must have written something.
    ASSERT_GT(before, 0);
    store.setStrings(lm, key, values);
    EXPECT_EQ(logSize(), before);
    // Another spelling is no change: a value keeps the spelling it was first written with.
    values[0].first = u"TITLE"_s;
    store.setStrings(lm, key, values);
    EXPECT_EQ(logSize(), before);
    // Changing one value's text is a real change and must reach the file.
    values[2].second = u"Revised"_s;
    store.setStrings(lm, key, values);
    EXPECT_GT(logSize(), before);
    EXPECT_EQ(store.GetValue(lm, key, u"Description"_s).toText(), u"Revised"_s);
    // The stored names keep their first spelling "Title", not "TITLE", and the empty Link still
    // has a row.
    EXPECT_EQ(rows(file, "SELECT name FROM vals ORDER BY folded"),
              (QStringList{u"Description"_s, u"Link"_s, u"Title"_s}));
}

TEST(SettingsStoreBulk, MovingAKeyLeavesWhatAKeyMadeThereWould)
{
    // Moved inside a batch whose reads knew both paths already, and outside one; beside it the
    // same values written under a key made at the new path.
    for (const bool inBatch : {true, false}) {
        SCOPED_TRACE(inBatch ? "in a batch" : "alone");
        QTemporaryDir dir;
        const QString movedFile = dir.filePath(u"moved.db"_s);
        const QString madeFile = dir.filePath(u"made.db"_s);
        const auto fillKey = [](SettingsStore &store, const QString &key) {
            store.CreateKey(lm, key);
            store.SetValue(lm, key, u"Title"_s, u"Story"_s, TypeString);
            store.SetValue(lm, key, u"Count"_s, 3, TypeNumber);
        };
        {
            SettingsStore moved(movedFile, SettingsStore::inMemory());
            fillKey(moved, kSite + u"\\3"_s);
            // The optional holds a batch only on the in-batch pass; a batch that is never emplaced
            // is never committed.
            std::optional<StoreBatch> batch;
            if (inBatch)
                batch.emplace(moved, lm);
            EXPECT_EQ(moved.GetValue(lm, kSite + u"\\3"_s, u"Title"_s).toText(), u"Story"_s);
            // \12 reads as missing before the move; the reads at 308 and 309 then show that
            // MoveKey updated both paths, even inside a batch that had already read them.
            EXPECT_TRUE(moved.GetValue(lm, kSite + u"\\12"_s, u"Title"_s).isMissing());
            EXPECT_TRUE(moved.MoveKey(lm, kSite + u"\\3"_s, kSite + u"\\12"_s));
            EXPECT_TRUE(moved.GetValue(lm, kSite + u"\\3"_s, u"Title"_s).isMissing());
            // The new path is found with the value name in another case.
            EXPECT_EQ(moved.GetValue(lm, kSite + u"\\12"_s, u"TITLE"_s).toText(), u"Story"_s);
            // CreateKey returns false because a key already stands at the moved path.
            EXPECT_FALSE(moved.CreateKey(lm, kSite + u"\\12"_s));
            if (batch) {
                EXPECT_TRUE(batch->commit());
            }
        }
        {
            SettingsStore made(madeFile, SettingsStore::inMemory());
            fillKey(made, kSite + u"\\12"_s);
        }
        const auto valuesOf = [](const QString &file) {
            // Ids are left out and rows are ordered by folded name, so only names, types and
            // values are compared, whatever ids the two files gave their keys.
            return rows(file, "SELECT k.folded, k.name, v.name, v.type, v.value FROM keys k LEFT "
                              "JOIN vals v ON v.key=k.id ORDER BY k.folded, v.folded");
        };
        EXPECT_EQ(valuesOf(movedFile).join(u"\n"_s).toStdString(),
                  valuesOf(madeFile).join(u"\n"_s).toStdString());
    }
}

TEST(SettingsStoreBulk, AKeyThatCannotMoveStaysAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.db"_s);
    SettingsStore store(file, SettingsStore::inMemory());
    // Creating \3\Extra also creates \3, which then has a subkey.
    for (const QString &key :
         QStringList{kSite + u"\\1"_s, kSite + u"\\2"_s, kSite + u"\\3\\Extra"_s})
        store.CreateKey(lm, key);
    store.SetValue(lm, kSite + u"\\1"_s, u"Title"_s, u"One"_s, TypeString);
    store.SetValue(lm, kSite + u"\\2"_s, u"Title"_s, u"Two"_s, TypeString);
    const QStringList before = contents(file);
    const struct
    {
        QString from, to, why;
    } refused[] = {
        {kSite + u"\\1"_s, kSite + u"\\2"_s, u"the new path is taken"_s},
        {kSite + u"\\3"_s, kSite + u"\\4"_s, u"it has a subkey"_s},
        {kSite + u"\\5"_s, kSite + u"\\6"_s, u"it is not there"_s},
        {kSite + u"\\1"_s, u"Software\\Brindle\\1"_s, u"the new path is under another parent"_s},
        {kSite + u"\\1"_s, kSite + u"\\1\\Below"_s, u"the new path is below it"_s},
    };
    // Each refused move must return false and leave every key and value row as it was.
    for (const auto &move : refused) {
        SCOPED_TRACE(move.why.toStdString());
        EXPECT_FALSE(store.MoveKey(lm, move.from, move.to));
        EXPECT_EQ(contents(file), before);
    }
}

TEST(SettingsStoreBulk, ReadsOnASecondConnectionInAnotherThread)
{
    // A reader in another thread, on its own store of the same files, reads the same.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"machine.db"_s);
    // Title and Tag of five subkeys, in a fixed order, one line each.
    const auto readTitles = [](SettingsStore &store) {
        return readEach(store, kSite, {u"10"_s, u"2"_s, u"a"_s, u"B"_s, u"Empty"_s},
                        {u"Title"_s, u"Tag"_s});
    };
    QStringList expected;
    {
        // The first store fills the file and closes; a second store on the same file must then
        // read the same lines.
        SettingsStore store(file, SettingsStore::inMemory());
        fill(store);
        expected = readTitles(store);
    }
    SettingsStore store(file, SettingsStore::inMemory());
    EXPECT_EQ(readTitles(store), expected);
    // Written on this connection and read on the other while this one holds a batch open: the
    // reader sees what was committed before.
    store.SetValue(lm, kSite + u"\\B"_s, u"Title"_s, u"Bee"_s, TypeString);
    StoreBatch batch(store, lm);
    // Written inside the open batch and not yet committed.
    store.SetValue(lm, kSite + u"\\B"_s, u"Title"_s, u"not yet"_s, TypeString);
    QStringList told;
    // The reader thread opens its own store on the same file while the batch is open, and is
    // joined before commit, so "not yet" can only show if uncommitted writes leaked.
    std::thread reader([&file, &told, &readTitles] {
        SettingsStore second(file, SettingsStore::inMemory());
        told = readTitles(second);
    });
    reader.join();
    EXPECT_TRUE(batch.commit());
    // B had no Title before, so its line read "B - '<UNREAD>'"; with the committed "Bee" it
    // becomes "B 'Bee' '<UNREAD>'".
    const qsizetype b = expected.indexOf(u"B - '<UNREAD>'"_s);
    ASSERT_GE(b, 0) << expected.join(u'\n').toStdString();
    expected.replace(b, u"B 'Bee' '<UNREAD>'"_s);
    EXPECT_EQ(told, expected);
}
