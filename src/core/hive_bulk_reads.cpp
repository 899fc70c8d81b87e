// HiveDatabase: reading the values of every key below one at once, and the key numbers ahead.
#include "core/hive_database.h"

#include "core/hive_sql.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace brindle {

using hivesql::bindText;
using hivesql::columnBytes;
using hivesql::columnValue;
using hivesql::isShownName;
using hivesql::StatementScope;
using hivesql::subkeyCeiling;
using hivesql::subkeyFloor;

namespace {

// Keys numbered at most this far apart are read in one scan, which passes over the values of
// the keys numbered between them: a few such rows cost about what one look-up does.
constexpr qint64 kRangeGap = 16;
// Values the range read's buffer keeps between reads, at most.
constexpr std::size_t kKeptRangeValues = 65536;

} // namespace

void HiveDatabase::prefetchSubkeys(const QByteArray &path)
{
    if (!ensureOpen())
        return;
    beginSharedRead();
    if (!m_inSharedRead && !m_inBatch)
        return;
    // One ordered scan instead of a search per key: a tree build reads every item key in turn.
    StatementScope scope(m_subkeys);
    const QByteArray floor = subkeyFloor(path);
    const QByteArray ceiling = subkeyCeiling(path);
    bindText(m_subkeys, 1, floor);
    bindText(m_subkeys, 2, ceiling);
    int rc;
    while ((rc = sqlite3_step(m_subkeys)) == SQLITE_ROW) {
        rememberKeyId(columnBytes(m_subkeys, 0).toByteArray(), sqlite3_column_int64(m_subkeys, 1));
    }
    check(rc);
}

void HiveDatabase::readSubkeyValues(const QByteArray &path, const QList<QByteArray> &names,
                                    const SubkeyVisitor &visit)
{
    if (names.isEmpty() || !ensureOpen())
        return;
    beginSharedRead();
    if (readSubkeyValuesInRange(path, names, visit))
        return;
    sqlite3_stmt *statement = subkeyValuesStatement(names);
    if (!statement)
        return;
    StatementScope scope(statement);
    const QByteArray floor = subkeyFloor(path);
    const QByteArray ceiling = subkeyCeiling(path);
    bindText(statement, 1, floor);
    bindText(statement, 2, ceiling);
    for (int i = 0; i < names.size(); ++i)
        bindText(statement, i + 3, names.at(i));
    // A key's rows follow each other: its values are gathered and told when the next key starts.
    QByteArray current;
    bool direct = false;
    std::vector<StoreValue> values;
    const auto tell = [&] {
        if (direct)
            visit(QByteArrayView(current).sliced(floor.size()), values);
    };
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QByteArrayView folded = columnBytes(statement, 0);
        if (folded != QByteArrayView(current)) {
            tell();
            current.resize(folded.size()); // keeps its memory from key to key
            std::memcpy(current.data(), folded.data(), std::size_t(folded.size()));
            // Keys further down (below a subkey) are not asked for.
            direct = !folded.sliced(floor.size()).contains('\\');
            values.assign(std::size_t(names.size()), StoreValue());
        }
        if (!direct || sqlite3_column_type(statement, 1) == SQLITE_NULL)
            continue;
        const QByteArrayView name = columnBytes(statement, 1);
        for (int i = 0; i < names.size(); ++i) {
            if (name == QByteArrayView(names.at(i)))
                values[std::size_t(i)] = columnValue(statement, 2);
        }
    }
    if (check(rc) && !current.isEmpty())
        tell();
}

bool HiveDatabase::readSubkeyValuesInRange(const QByteArray &path, const QList<QByteArray> &names,
                                           const SubkeyVisitor &visit)
{
    if (!m_hasShownIndex || !std::all_of(names.begin(), names.end(), isShownName))
        return false;
    const QByteArray floor = subkeyFloor(path);
    const QByteArray ceiling = subkeyCeiling(path);

    // The buffers are kept from call to call: a start reads thousands of subscriptions, and
    // allocating them afresh for each showed up as much as the reading.
    RangeBuffers &buffers = m_rangeBuffers;
    buffers.names.clear();
    buffers.keys.clear();
    // The keys directly below (their names), in the order of their folded paths.
    {
        StatementScope scope(m_subkeys);
        bindText(m_subkeys, 1, floor);
        bindText(m_subkeys, 2, ceiling);
        int rc;
        while ((rc = sqlite3_step(m_subkeys)) == SQLITE_ROW) {
            const QByteArrayView folded = columnBytes(m_subkeys, 0);
            const QByteArrayView below = folded.sliced(floor.size());
            if (below.contains('\\'))
                continue; // further down: not asked for
            const qint64 id = sqlite3_column_int64(m_subkeys, 1);
            buffers.keys.push_back({buffers.names.size(), below.size(), id});
            buffers.names.append(below);
        }
        if (!check(rc))
            return true;
    }
    const std::size_t count = buffers.keys.size();
    if (count == 0)
        return true;
    // The keys by number, cut into runs of close numbers, each read in one scan. A merge gives
    // a subscription's new items numbers far above the others, so its keys lie in as many runs
    // as it had merges with new items kept; a scan never reaches far into other keys' values.
    buffers.byId.clear();
    for (std::size_t slot = 0; slot < count; ++slot)
        buffers.byId.emplace_back(buffers.keys[slot].id, int(slot));
    std::sort(buffers.byId.begin(), buffers.byId.end());
    buffers.runs.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0 || buffers.byId[i].first - buffers.byId[i - 1].first > kRangeGap)
            buffers.runs.push_back(i);
    }
    sqlite3_stmt *statement = rangeValuesStatement();
    if (!statement)
        return false;
    const std::size_t width = std::size_t(names.size());
    buffers.values.assign(count * width, StoreValue());
    for (std::size_t run = 0; run < buffers.runs.size(); ++run) {
        const std::size_t begin = buffers.runs[run];
        const std::size_t end = run + 1 < buffers.runs.size() ? buffers.runs[run + 1] : count;
        const qint64 lowest = buffers.byId[begin].first;
        const qint64 highest = buffers.byId[end - 1].first;
        buffers.slotOfId.assign(std::size_t(highest - lowest) + 1, -1);
        for (std::size_t i = begin; i < end; ++i)
            buffers.slotOfId[std::size_t(buffers.byId[i].first - lowest)] = buffers.byId[i].second;
        StatementScope scope(statement);
        sqlite3_bind_int64(statement, 1, lowest);
        sqlite3_bind_int64(statement, 2, highest);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const int slot =
                buffers.slotOfId[std::size_t(sqlite3_column_int64(statement, 0) - lowest)];
            if (slot < 0)
                continue;
            const QByteArrayView name = columnBytes(statement, 1);
            for (std::size_t i = 0; i < width; ++i) {
                if (name == QByteArrayView(names.at(qsizetype(i))))
                    buffers.values[std::size_t(slot) * width + i] = columnValue(statement, 2);
            }
        }
        if (!check(rc))
            return true;
    }
    std::vector<StoreValue> told;
    for (std::size_t slot = 0; slot < count; ++slot) {
        const RangeKey &key = buffers.keys[slot];
        const auto first = buffers.values.begin() + std::ptrdiff_t(slot * width);
        told.assign(std::make_move_iterator(first),
                    std::make_move_iterator(first + std::ptrdiff_t(width)));
        visit(QByteArrayView(buffers.names).sliced(key.offset, key.size), told);
    }
    // One very large subscription does not keep its buffers' memory for the rest of the run.
    if (buffers.values.capacity() > kKeptRangeValues)
        buffers = RangeBuffers();
    return true;
}

} // namespace brindle
