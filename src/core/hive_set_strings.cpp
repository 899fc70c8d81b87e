// HiveDatabase: writing several strings under one key, only those that differ from what it holds.
#include "core/hive_database.h"

#include "core/hive_sql.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace brindle {

using hivesql::bindText;
using hivesql::columnBytes;
using hivesql::StatementScope;

namespace {

// Values setStrings writes with one statement, at most.
constexpr std::size_t kValuesPerStatement = 16;

} // namespace

void HiveDatabase::setStrings(const QByteArray &path, const std::vector<NamedText> &values)
{
    if (values.empty() || !writable())
        return;
    endSharedRead();
    for (const NamedText &value : values)
        m_values.forget(path, value.name);
    if (!beginWrite())
        return;
    bool ok = true;
    if (const std::optional<qint64> key = keyId(path)) {
        std::vector<QByteArray> &texts = m_writeBuffers.texts;
        texts.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            texts[i] = values[i].text.toUtf8();
        // Only values that differ from what the key holds are written: a merge writes most of
        // an item's values again as they were, and rows left alone cost no page writes.
        const std::vector<std::size_t> &changed = differingValues(*key, values, texts, ok);
        // Several values to a statement: a statement's run costs about as much as the row it
        // writes.
        for (std::size_t first = 0; ok && first < changed.size(); first += kValuesPerStatement) {
            const std::size_t rows = std::min(changed.size() - first, kValuesPerStatement);
            sqlite3_stmt *statement = setStringsStatement(int(rows));
            if (!(ok = statement != nullptr))
                break;
            sqlite3_bind_int64(statement, 1, *key);
            for (std::size_t row = 0; row < rows; ++row) {
                const std::size_t i = changed[first + row];
                const int column = 2 + 3 * int(row);
                bindText(statement, column, values[i].name);
                bindText(statement, column + 1, values[i].spelling);
                bindText(statement, column + 2, texts[i]);
            }
            ok = stepDone(statement);
        }
    }
    endWrite(ok);
}

const std::vector<std::size_t> &HiveDatabase::differingValues(qint64 key,
                                                              const std::vector<NamedText> &values,
                                                              const std::vector<QByteArray> &texts,
                                                              bool &ok)
{
    WriteBuffers &buffers = m_writeBuffers;
    std::vector<std::size_t> &changed = buffers.changed;
    std::vector<std::size_t> &byName = buffers.byName;
    changed.clear();
    byName.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        byName[i] = i;
    std::sort(byName.begin(), byName.end(),
              [&values](std::size_t a, std::size_t b) { return values[a].name < values[b].name; });
    // A name given twice is written twice, in order, the later over the earlier.
    for (std::size_t k = 1; k < byName.size(); ++k) {
        if (values[byName[k - 1]].name == values[byName[k]].name) {
            for (std::size_t i = 0; i < values.size(); ++i)
                changed.push_back(i);
            return changed;
        }
    }
    // The key's rows come in the order of their names, like byName.
    StatementScope scope(m_keyValues);
    sqlite3_bind_int64(m_keyValues, 1, key);
    std::size_t next = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(m_keyValues)) == SQLITE_ROW) {
        const QByteArrayView folded = columnBytes(m_keyValues, 0);
        while (next < byName.size() && QByteArrayView(values[byName[next]].name) < folded)
            changed.push_back(byName[next++]);
        if (next == byName.size() || QByteArrayView(values[byName[next]].name) != folded)
            continue; // a value of another name
        const std::size_t i = byName[next++];
        const bool same = sqlite3_column_int(m_keyValues, 2) == TypeString &&
                          sqlite3_column_type(m_keyValues, 3) == SQLITE_TEXT &&
                          columnBytes(m_keyValues, 3) == QByteArrayView(texts[i]);
        if (!same)
            changed.push_back(i);
    }
    ok = check(rc);
    while (next < byName.size())
        changed.push_back(byName[next++]);
    std::sort(changed.begin(), changed.end());
    return changed;
}

} // namespace brindle
