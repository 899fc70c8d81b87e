// Reads and writes on a hive of 1,000,000 values, beside the same look-ups in QSettings and in
// raw prepared SQLite statements on the same database.
#include "core/hive_value_cache.h"
#include "core/settings_store.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>
#include <vector>

namespace {

using brindle::Hive;
using brindle::SettingsStore;

// 1000 keys times 1000 values gives the 1,000,000 values in the hive.
constexpr int kKeys = 1000;
constexpr int kValuesPerKey = 1000;
// Timed loops cycle through this many precomputed random look-ups.
constexpr int kQueries = 4096;

QString keyPath(int key)
{
    // The key number times 7919 is written in hex, and the whole path is uppercased. For example,
    // key 1 gives "SOFTWARE\BRINDLE\SUBSCRIPTIONS\1EEFX" and key 0 ends in "0X".
    return QStringLiteral("Software\\Brindle\\Subscriptions\\%1X").arg(key * 7919, 0, 16).toUpper();
}
QString valueName(int value)
{
    return QStringLiteral("Item%1").arg(value);
}
QString valueText(int key, int value)
{
    return QStringLiteral("<UNREAD> item %1 of subscription %2").arg(value).arg(key);
}

// Holds one look-up in every form the benchmarks need: path and name for the store, "S<k>/Item<v>"
// for QSettings, and lowercased UTF-8 for raw SQL against the folded columns.
struct Query
{
    QString path;
    QString name;
    QString settingsKey;
    QByteArray foldedPath;
    QByteArray foldedName;
};

// Built once: the hive file, the INI file with the same keys, and random queries.
struct Fixture
{
    QTemporaryDir dir;
    QString hiveFile;
    QString iniFile;
    std::vector<Query> queries;

    Fixture()
    {
        hiveFile = dir.filePath(QStringLiteral("machine.db"));
        iniFile = dir.filePath(QStringLiteral("settings.ini"));
        {
            // Let the store lay out its schema, then fill it in one transaction.
            SettingsStore store(hiveFile, SettingsStore::inMemory());
            // The block closes the store before the raw connection below opens the same file.
            store.CreateKey(Hive::LocalMachine, QStringLiteral("Software\\Brindle"));
        }
        sqlite3 *db = nullptr;
        sqlite3_open(hiveFile.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *key = nullptr;
        sqlite3_stmt *val = nullptr;
        // Folded names are the keys; the spelling goes beside them.
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO keys(folded, name) VALUES(?1, ?2)", -1, &key,
                           nullptr);
        // The value insert finds its key id by folded path, so the key row must be stepped first.
        // The parameter order places ?4, the spelled name, in the name column.
        sqlite3_prepare_v2(db,
                           "INSERT INTO vals(key, folded, name, type, value) "
                           "VALUES((SELECT id FROM keys WHERE folded=?1), ?2, ?4, 1, ?3)",
                           -1, &val, nullptr);
        QFile ini(iniFile);
        ini.open(QIODevice::WriteOnly);
        QTextStream out(&ini);
        for (int k = 0; k < kKeys; ++k) {
            const QByteArray path = keyPath(k).toLower().toUtf8();
            // Only the last path segment is kept as the spelled key name, e.g. "1EEFX".
            const QByteArray spelledPath = keyPath(k).section(u'\\', -1).toUtf8();
            sqlite3_bind_text(key, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(key, 2, spelledPath.constData(), int(spelledPath.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(key);
            sqlite3_reset(key);
            // INI section S<k> mirrors hive key k, with one Item<v>=text line per value.
            out << "[S" << k << "]\n";
            for (int v = 0; v < kValuesPerKey; ++v) {
                const QByteArray name = valueName(v).toLower().toUtf8();
                const QByteArray spelledName = valueName(v).toUtf8();
                const QByteArray text = valueText(k, v).toUtf8();
                sqlite3_bind_text(val, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(val, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(val, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(val, 4, spelledName.constData(), int(spelledName.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_step(val);
                sqlite3_reset(val);
                out << valueName(v) << '=' << valueText(k, v) << '\n';
            }
        }
        sqlite3_finalize(key);
        sqlite3_finalize(val);
        // All million inserts commit together, which keeps the fill to a single transaction.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);

        // The fixed seed yields the same queries on every run, so results stay comparable between
        // runs.
        std::mt19937 random(42);
        for (int q = 0; q < kQueries; ++q) {
            const int k = int(random() % kKeys);
            const int v = int(random() % kValuesPerKey);
            queries.push_back({keyPath(k), valueName(v),
                               QStringLiteral("S%1/%2").arg(k).arg(valueName(v)),
                               keyPath(k).toLower().toUtf8(), valueName(v).toLower().toUtf8()});
        }
    }
};

// This function-local static is built on first use, shared by every benchmark in this file, and
// destroyed at exit along with its temporary folder.
Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

sqlite3 *openRaw(const QString &file)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // Negative cache_size is in KiB, so -16384 is 16 MiB of page cache, and mmap_size maps up to
    // 256 MiB.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                 "PRAGMA mmap_size=268435456; PRAGMA cache_size=-16384",
                 nullptr, nullptr, nullptr);
    return db;
}

void BM_StoreGetValue(benchmark::State &state)
{
    Fixture &f = fixture();
    SettingsStore store(f.hiveFile, SettingsStore::inMemory());
    std::size_t i = 0;
    for (auto _ : state) {
        // The 4,096 queries repeat in the same order every 4,096 iterations.
        const Query &q = f.queries[i++ % f.queries.size()];
        benchmark::DoNotOptimize(store.GetValue(Hive::LocalMachine, q.path, q.name));
    }
}
BENCHMARK(BM_StoreGetValue);

// Every read a different value, more of them than the store remembers: each one a search of the
// file.
void BM_StoreGetValueUnremembered(benchmark::State &state)
{
    Fixture &f = fixture();
    std::vector<Query> queries;
    // The query count is four times HiveValueCache::maxValues, and the loop cycles through them in
    // order.
    const int count = int(4 * brindle::HiveValueCache::maxValues);
    for (int q = 0; q < count; ++q) {
        const int k = q % kKeys;
        // For a fixed k the offsets q/1000*37 stay distinct for up to 1000 rounds because 37 and
        // 1000 share no factor, so no pair repeats. For example, q=0 reads key 0 value 0, q=1000
        // reads key 0 value 37, and q=1001 reads key 1 value 38.
        const int v = (q / kKeys * 37 + k) % kValuesPerKey;
        // The store look-up needs only path and name, so the other forms stay empty.
        queries.push_back({keyPath(k), valueName(v), QString(), QByteArray(), QByteArray()});
    }
    SettingsStore store(f.hiveFile, SettingsStore::inMemory());
    std::size_t i = 0;
    for (auto _ : state) {
        const Query &q = queries[i++ % queries.size()];
        benchmark::DoNotOptimize(store.GetValue(Hive::LocalMachine, q.path, q.name));
    }
}
BENCHMARK(BM_StoreGetValueUnremembered);

void BM_QSettingsValue(benchmark::State &state)
{
    Fixture &f = fixture();
    QSettings settings(f.iniFile, QSettings::IniFormat);
    // QSettings parses each section at its first look-up: parse them all before timing.
    for (int k = 0; k < kKeys; ++k)
        settings.value(QStringLiteral("S%1/Item0").arg(k));
    std::size_t i = 0;
    for (auto _ : state) {
        const Query &q = f.queries[i++ % f.queries.size()];
        benchmark::DoNotOptimize(settings.value(q.settingsKey));
    }
}
BENCHMARK(BM_QSettingsValue);

void BM_SqliteRead(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = openRaw(f.hiveFile);
    sqlite3_stmt *get = nullptr;
    // Column 1 is the value text, read as UTF-8 below. No row leaves the step at SQLITE_DONE and
    // nothing is converted.
    sqlite3_prepare_v2(db,
                       "SELECT type, value FROM vals "
                       "WHERE key=(SELECT id FROM keys WHERE folded=?1) AND folded=?2",
                       -1, &get, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        const Query &q = f.queries[i++ % f.queries.size()];
        // SQLITE_STATIC skips a copy. The bytes belong to the fixture's queries, which live until
        // the program exits.
        sqlite3_bind_text(get, 1, q.foldedPath.constData(), int(q.foldedPath.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(get, 2, q.foldedName.constData(), int(q.foldedName.size()),
                          SQLITE_STATIC);
        if (sqlite3_step(get) == SQLITE_ROW) {
            benchmark::DoNotOptimize(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(get, 1)),
                                  sqlite3_column_bytes(get, 1)));
        }
        // Reset lets the same prepared statement be stepped again with new bindings on the next
        // iteration.
        sqlite3_reset(get);
    }
    sqlite3_finalize(get);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteRead);

void BM_StoreSetValue(benchmark::State &state)
{
    Fixture &f = fixture();
    SettingsStore store(f.hiveFile, SettingsStore::inMemory());
    std::size_t i = 0;
    for (auto _ : state) {
        const Query &q = f.queries[i % f.queries.size()];
        // These writes change the shared fixture file, so later benchmarks see "<READ> written"
        // texts for queried values. Putting i in the text makes each write change the stored
        // value.
        store.SetValue(Hive::LocalMachine, q.path, q.name,
                       QStringLiteral("<READ> written %1").arg(i), brindle::TypeString);
        ++i;
    }
}
BENCHMARK(BM_StoreSetValue);

void BM_SqliteWrite(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = openRaw(f.hiveFile);
    sqlite3_stmt *set = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO vals(key, folded, name, type, value) "
                       "VALUES((SELECT id FROM keys WHERE folded=?1), ?2, ?2, 1, ?3) "
                       "ON CONFLICT(key, folded) DO UPDATE SET value=excluded.value",
                       -1, &set, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        const Query &q = f.queries[i % f.queries.size()];
        // text outlives the step and reset below, which the SQLITE_STATIC binding of parameter 3
        // depends on.
        const QByteArray text = QStringLiteral("<READ> written %1").arg(i).toUtf8();
        sqlite3_bind_text(set, 1, q.foldedPath.constData(), int(q.foldedPath.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(set, 2, q.foldedName.constData(), int(q.foldedName.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(set, 3, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_step(set);
        sqlite3_reset(set);
        ++i;
    }
    sqlite3_finalize(set);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteWrite);

} // namespace
