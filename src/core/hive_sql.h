#pragma once

// Helpers shared by the files of HiveDatabase: binding and reading columns and the range of a
// key's subkeys.

#include "core/store_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sqlite3.h>

namespace brindle::hivesql {

// How long a statement waits for a lock another connection holds.
inline constexpr int kBusyTimeoutMs = 1000;
// Unbinds, resets and so releases the read lock of a statement whatever way the caller leaves.
class StatementScope
{
public:
    explicit StatementScope(sqlite3_stmt *statement) : m_statement(statement) {}
    ~StatementScope() { sqlite3_reset(m_statement); }
    StatementScope(const StatementScope &) = delete;
    StatementScope &operator=(const StatementScope &) = delete;

private:
    sqlite3_stmt *m_statement;
};

inline void bindText(sqlite3_stmt *statement, int index, const QByteArray &utf8)
{
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_STATIC);
}

// A text column's bytes as they are stored, valid until the statement steps on.
inline QByteArrayView columnBytes(sqlite3_stmt *statement, int column)
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
    return QByteArrayView(data, sqlite3_column_bytes(statement, column));
}

// The range of paths of every key below path: above "path\" and below "path]".
inline QByteArray subkeyFloor(const QByteArray &path)
{
    return path + '\\';
}
inline QByteArray subkeyCeiling(const QByteArray &path)
{
    return path + ']';
}

// The value in the columns from typeColumn on (type, value) of the current row; an empty string,
// a type that does not match its value and no row at all (a null type) read as missing.
inline StoreValue columnValue(sqlite3_stmt *statement, int typeColumn)
{
    const int valueColumn = typeColumn + 1;
    switch (sqlite3_column_int(statement, typeColumn)) {
    case TypeString: {
        if (sqlite3_column_type(statement, valueColumn) != SQLITE_TEXT)
            return {};
        const char *text =
            reinterpret_cast<const char *>(sqlite3_column_text(statement, valueColumn));
        const int bytes = sqlite3_column_bytes(statement, valueColumn);
        if (bytes == 0)
            return {}; // an empty string reads as missing
        return StoreValue::fromString(QString::fromUtf8(text, bytes));
    }
    case TypeNumber:
        if (sqlite3_column_type(statement, valueColumn) != SQLITE_INTEGER)
            return {};
        return StoreValue::fromNumber(
            static_cast<qint32>(sqlite3_column_int64(statement, valueColumn)));
    default:
        return {};
    }
}

} // namespace brindle::hivesql
