// What storing alone costs, with nothing fetched, parsed or compared: the processor time SQLite
// takes to write the keys and values of a filled store into a new file of the same layout, one
// transaction for each of COUNT equal runs of key numbers (about one a subscription after a
// first load), with the store's own settings.
//   brindle_store_floor STORE_FILE NEW_FILE COUNT
// prints one line: "store_cpu_s=<x> keys=<n> values=<n>". NEW_FILE must not exist yet.
#include "processor_seconds.h"

#include "core/hive_database.h"

#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool run(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "failed");
    sqlite3_free(error);
    return false;
}

long long single(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    long long result = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        result = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const long long runs = argc == 4 ? std::atoll(argv[3]) : 0;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: brindle_store_floor STORE_FILE NEW_FILE COUNT\n");
        return 2;
    }
    if (QFile::exists(QFile::decodeName(argv[2]))) {
        std::fprintf(stderr, "%s exists already\n", argv[2]);
        return 2;
    }
    // The new file is made by the store itself, so it has its tables and index; the store's
    // root key goes, as the copy brings its own.
    if (!brindle::HiveDatabase(QFile::decodeName(argv[2])).isAvailable()) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    // The store's settings for a connection; the old file is only read.
    bool ok = run(db, "PRAGMA journal_mode=WAL") && run(db, "PRAGMA synchronous=NORMAL") &&
              run(db, "PRAGMA mmap_size=0") && run(db, "PRAGMA cache_size=-1024") &&
              run(db, "DELETE FROM keys");
    sqlite3_stmt *attach = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "ATTACH ?1 AS old", -1, &attach, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_bind_text(attach, 1, argv[1], -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(attach) == SQLITE_DONE;
    sqlite3_finalize(attach);
    const long long highest = ok ? single(db, "SELECT max(id) FROM old.keys") : -1;
    ok = ok && highest > 0;
    const long long step = (highest + runs) / runs;
    const double started = processorSeconds();
    for (long long low = 0; ok && low <= highest; low += step) {
        const std::string range = std::to_string(low) + " AND " + std::to_string(low + step - 1);
        ok = run(db, "BEGIN IMMEDIATE") &&
             run(db, "INSERT INTO keys SELECT * FROM old.keys WHERE id BETWEEN " + range) &&
             run(db, "INSERT INTO vals SELECT * FROM old.vals WHERE key BETWEEN " + range) &&
             run(db, "COMMIT");
    }
    ok = ok && run(db, "DETACH old");
    const long long keys = single(db, "SELECT count(*) FROM keys");
    const long long values = single(db, "SELECT count(*) FROM vals");
    // Closing copies the log into the file, as the store's last connection does.
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    const double seconds = processorSeconds() - started;
    if (!ok)
        return 1;
    std::printf("store_cpu_s=%.4f keys=%lld values=%lld\n", seconds, keys, values);
    return 0;
}
