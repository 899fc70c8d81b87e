#pragma once

#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace brindle::testing {

// The rows of a query on a database file, read on a connection of its own: each row its columns
// as text joined by '|'.
inline QStringList rows(const QString &file, const char *sql)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                columns << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, c)));
            }
            out << columns.join(u'|');
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

} // namespace brindle::testing
