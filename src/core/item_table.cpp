/*
 * Stores a hive's cached items in two SQLite tables over the hive's connection: item_states holds
 * each item's position, title, tag and id per case-folded site, and items holds its long values by
 * id. Statements are prepared on first use and kept by Statement number. Reads open a shared read
 * through readable(), and each change runs inside write(). setTexts and removeItem hold a
 * BatchScope so that their several writes form one batch.
 */
#include "core/item_table.h"

#include "core/hive_database.h"
#include "core/hive_sql.h"

#include <sqlite3.h>

#include <limits>

namespace brindle {
namespace {

// The long values' columns, Link .. Releasedate in field order, as they are named in SQL.
QByteArray longColumns(const char *prefix = "")
{
    // Title, field 0, is left out because it lives in item_states. The list follows field order,
    // as add, update and resultColumn expect.
    QByteArray list;
    for (int field = 1; field < ItemDetails::fieldCount; ++field) {
        list += (field > 1 ? ", " : "") + QByteArray(prefix) +
                ItemDetails::valueName(field).toLower().toLatin1();
    }
    return list;
}

QByteArray foldedSite(const QString &site)
{
    // Every query binds sites through this fold, so any case finds the same subscription.
    return site.toCaseFolded().toUtf8();
}

void bindText(sqlite3_stmt *statement, int index, const QByteArray &utf8)
{
    // SQLite copies the bytes at bind time. Callers pass temporaries such as foldedSite(site),
    // which are gone before the step.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// An empty text is stored as missing: it reads as missing either way.
void bindValue(sqlite3_stmt *statement, int index, const QString &text)
{
    // This gives one stored form for no text, which holds() relies on when it treats missing as
    // equal to empty.
    if (text.isEmpty())
        sqlite3_bind_null(statement, index);
    else
        bindText(statement, index, text.toUtf8());
}

StoreValue columnValue(sqlite3_stmt *statement, int column)
{
    // Only non-empty text and integers make a value, and integers are narrowed to qint32. A
    // zero-byte text, NULL, a real or a blob reads as missing.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_TEXT: {
        const int bytes = sqlite3_column_bytes(statement, column);
        if (bytes == 0)
            return {};
        return StoreValue::fromString(QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement, column)), bytes));
    }
    case SQLITE_INTEGER:
        return StoreValue::fromNumber(qint32(sqlite3_column_int64(statement, column)));
    default:
        return {};
    }
}

// One batch of the hive for the scope: the steps of one operation stay whole.
class BatchScope
{
public:
    // The batch is ended on every way out of the scope, and copying is deleted so that it is ended
    // once.
    explicit BatchScope(HiveDatabase &database) : m_database(database) { m_database.beginBatch(); }
    ~BatchScope() { m_database.endBatch(); }
    BatchScope(const BatchScope &) = delete;
    BatchScope &operator=(const BatchScope &) = delete;

private:
    HiveDatabase &m_database;
};

// The statements, by number.
enum Statement
{
    ShortValues,
    AllValues,
    ShortRows,
    RangeRows,
    ItemAt,
    SetTitle,
    SetTag,
    AddItem,
    UpdateItem,
    DropItem,
    Place,
    RemoveAt,
    RemoveItems,
    RemoveStates,
    CutAfter,
    ReplaceTags,
    // SetLong + field number is the slot for that long column's UPDATE.
    SetLong, // one for each long value's column, by its field number
    StatementCount = SetLong + ItemDetails::fieldCount
};

// Every item's position, id, title and tag, in order.
const char *const shortRowsSql =
    "SELECT position, item, title, tag FROM item_states WHERE site = ?1 ORDER BY position";

// Where a value's column stands in the rows the reads give: position, item, title, tag, then
// Link .. Releasedate.
int resultColumn(int column)
{
    // Both queries start with position, item, title, tag, so title is result 2 and tag is 3 in
    // either. Long field f follows at 3 + f, e.g. field 1 at 4.
    if (column == ItemDetails::Title)
        return 2;
    if (column == ItemTable::tagColumn)
        return 3;
    return 3 + column;
}

// Every value of the item at ?1, ?2: title, tag, then the long ones.
QByteArray allValuesSql(const char *where)
{
    // LEFT JOIN keeps a state row whose items row is absent; its long columns then read as
    // missing.
    return "SELECT s.position, s.item, s.title, s.tag, " + longColumns("i.") +
           " FROM item_states s LEFT JOIN items i ON i.id = s.item WHERE " + where +
           " ORDER BY s.position";
}

} // namespace

int ItemTable::columnOf(const QString &valueName)
{
    // Built once: case-folded value names map to field numbers, and "tag" maps to tagColumn.
    // Lookups fold the asked name the same way.
    static const QHash<QString, int> columns = [] {
        QHash<QString, int> byName;
        for (int field = 0; field < ItemDetails::fieldCount; ++field)
            byName.insert(ItemDetails::valueName(field).toCaseFolded(), field);
        byName.insert(QStringLiteral("tag"), tagColumn);
        return byName;
    }();
    return columns.value(valueName.toCaseFolded(), -1);
}

bool ItemTable::holds(const StoreValue &stored, const QString &text)
{
    // Missing equals empty because bindValue stores an empty text as NULL. A stored number never
    // holds a text, so update writes over it.
    if (stored.isMissing())
        return text.isEmpty();
    return stored.kind() == StoreValue::Kind::String && stored.toText() == text;
}

ItemTable::ItemTable(HiveDatabase &database) : m_db(database), m_statements(StatementCount, nullptr)
{}

ItemTable::~ItemTable()
{
    releaseStatements();
}

void ItemTable::releaseStatements()
{
    // Nulled slots let statement() prepare again if the table is used afterwards.
    for (sqlite3_stmt *&statement : m_statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
}

sqlite3_stmt *ItemTable::statement(int which, const char *sql)
{
    sqlite3_stmt *&statement = m_statements[std::size_t(which)];
    // A failed prepare leaves the slot null, so the next call tries again.
    if (!statement && !m_db.prepare(sql, &statement))
        statement = nullptr;
    return statement;
}

bool ItemTable::readable()
{
    if (!m_db.ensureOpen())
        return false;
    m_db.beginSharedRead();
    return true;
}

void ItemTable::write(const std::function<bool()> &body)
{
    // Without a writable hive, body never runs. Otherwise the shared read from readable() ends
    // before the write begins, and endWrite is told whether body's steps succeeded.
    if (!m_db.writable())
        return;
    m_db.endSharedRead();
    if (!m_db.beginWrite())
        return;
    m_db.endWrite(body());
}

bool ItemTable::step(sqlite3_stmt *statement)
{
    if (!statement)
        return false;
    // The statement is reset straight after its one step so it can be rebound on its next use.
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return m_db.check(rc);
}

StoreValue ItemTable::value(const QString &site, int position, int column)
{
    if (column < 0 || column >= columnCount || !readable())
        return {};
    // Title and tag live in item_states alone, so they skip the join.
    const bool isShort = column == ItemDetails::Title || column == tagColumn;
    static const QByteArray allSql = allValuesSql("s.site = ?1 AND s.position = ?2");
    sqlite3_stmt *query =
        isShort ? statement(ShortValues, "SELECT position, item, title, tag FROM item_states "
                                         "WHERE site = ?1 AND position = ?2")
                : statement(AllValues, allSql.constData());
    if (!query)
        return {};
    hivesql::StatementScope reset(query);
    bindText(query, 1, foldedSite(site));
    sqlite3_bind_int(query, 2, position);
    const int rc = sqlite3_step(query);
    if (rc != SQLITE_ROW) {
        m_db.check(rc);
        return {};
    }
    return columnValue(query, resultColumn(column));
}

qint64 ItemTable::idAt(const QByteArray &site, int position, bool &ok)
{
    sqlite3_stmt *query =
        statement(ItemAt, "SELECT item FROM item_states WHERE site = ?1 AND position = ?2");
    // ok is false when the query cannot be prepared; otherwise it is check's verdict on the step.
    // The site must be folded already, and a position with no row gives 0.
    if (!(ok = query != nullptr))
        return 0;
    hivesql::StatementScope reset(query);
    bindText(query, 1, site);
    sqlite3_bind_int(query, 2, position);
    const int rc = sqlite3_step(query);
    ok = m_db.check(rc);
    return rc == SQLITE_ROW ? sqlite3_column_int64(query, 0) : 0;
}

void ItemTable::setText(const QString &site, int position, int column, const QString &text)
{
    if (column < 0 || column >= columnCount)
        return;
    write([&] {
        const QByteArray folded = foldedSite(site);
        // These are written straight to the state row; a position without one updates nothing.
        if (column == ItemDetails::Title || column == tagColumn) {
            sqlite3_stmt *update =
                column == tagColumn
                    ? statement(SetTag, "UPDATE item_states SET tag = ?3 WHERE site = ?1 AND "
                                        "position = ?2")
                    : statement(SetTitle, "UPDATE item_states SET title = ?3 WHERE site = ?1 "
                                          "AND position = ?2");
            if (!update)
                return false;
            bindText(update, 1, folded);
            sqlite3_bind_int(update, 2, position);
            bindValue(update, 3, text);
            return step(update);
        }
        bool ok = true;
        // Long values need the item's id. With no item at the position, the body ends without
        // writing and reports the lookup's own ok.
        const qint64 id = idAt(folded, position, ok);
        if (!ok || id == 0)
            return ok;
        // The text is built on every call, but it is prepared only the first time this column's
        // slot is empty.
        const QByteArray sql = "UPDATE items SET " +
                               ItemDetails::valueName(column).toLower().toLatin1() +
                               " = ?2 WHERE id = ?1";
        sqlite3_stmt *update = statement(SetLong + column, sql.constData());
        if (!update)
            return false;
        sqlite3_bind_int64(update, 1, id);
        bindValue(update, 2, text);
        return step(update);
    });
}

void ItemTable::setTexts(const QString &site, int position,
                         const std::vector<std::pair<int, QString>> &texts)
{
    Values values;
    qint64 id = 0;
    // At most one row matches, since site and position are the state table's key. With none, id
    // stays 0, the values stay missing and the item is made new below.
    for (Stored &item : stored(site, position, position)) {
        id = item.id;
        values = std::move(item.values);
    }
    ItemDetails details;
    for (int field = 0; field < ItemDetails::fieldCount; ++field)
        details[field] = values[std::size_t(field)].toText();
    QString tag = values[tagColumn].toText();
    // The given texts overlay the stored ones, and columns outside 0..tagColumn are skipped.
    for (const auto &[column, text] : texts) {
        if (column == tagColumn)
            tag = text;
        else if (column >= 0 && column < ItemDetails::fieldCount)
            details[column] = text;
    }
    // The batch starts after the read, so add or update and place form one batch. When the long
    // values already hold, update writes nothing while place still rewrites the state row.
    BatchScope batch(m_db);
    if (id == 0)
        id = add(details);
    else
        update(id, details, values);
    if (id != 0)
        place(site, position, id, details[ItemDetails::Title], tag);
}

void ItemTable::removeItem(const QString &site, int position)
{
    const QByteArray folded = foldedSite(site);
    BatchScope batch(m_db);
    if (!m_db.writable())
        return;
    bool ok = true;
    const qint64 id = idAt(folded, position, ok);
    if (!ok || id == 0)
        return;
    // Under one batch, the item's long values go first and then its state row, as two writes.
    drop(id);
    write([&] {
        sqlite3_stmt *remove =
            statement(RemoveAt, "DELETE FROM item_states WHERE site = ?1 AND position = ?2");
        if (!remove)
            return false;
        bindText(remove, 1, folded);
        sqlite3_bind_int(remove, 2, position);
        return step(remove);
    });
}

void ItemTable::removeAll(const QString &site)
{
    write([&] {
        // Items go before states because their ids are found through item_states. Deleting the
        // states first would leave the subquery empty and the items rows behind.
        sqlite3_stmt *items = statement(
            RemoveItems,
            "DELETE FROM items WHERE id IN (SELECT item FROM item_states WHERE site = ?1)");
        sqlite3_stmt *states = statement(RemoveStates, "DELETE FROM item_states WHERE site = ?1");
        if (!items || !states)
            return false;
        const QByteArray folded = foldedSite(site);
        bindText(items, 1, folded);
        bindText(states, 1, folded);
        return step(items) && step(states);
    });
}

void ItemTable::visitTitlesAndTags(const QString &site, const TitleVisitor &visit)
{
    if (!readable())
        return;
    sqlite3_stmt *query = statement(ShortRows, shortRowsSql);
    if (!query)
        return;
    hivesql::StatementScope reset(query);
    bindText(query, 1, foldedSite(site));
    const int titleColumn = resultColumn(ItemDetails::Title);
    const int tagResult = resultColumn(tagColumn);
    QByteArray lastTagText;
    StoreValue tag;
    bool haveTag = false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        // A text title goes from its UTF-8 bytes straight into CompactText; any other column type
        // goes through columnValue.
        CompactText title =
            sqlite3_column_type(query, titleColumn) == SQLITE_TEXT
                ? CompactText::fromUtf8(QByteArrayView(
                      reinterpret_cast<const char *>(sqlite3_column_text(query, titleColumn)),
                      sqlite3_column_bytes(query, titleColumn)))
                : CompactText(columnValue(query, titleColumn).toText());
        // Most items of a subscription share a few tags: read as text once per run.
        if (sqlite3_column_type(query, tagResult) == SQLITE_TEXT) {
            // tag and lastTagText carry over between rows. While consecutive text tags have equal
            // bytes, the same StoreValue is passed again without decoding, e.g. tags a, a, b
            // decode at rows one and three. The bytes are copied because SQLite's pointer lasts
            // only until the next step.
            const QByteArrayView text(
                reinterpret_cast<const char *>(sqlite3_column_text(query, tagResult)),
                sqlite3_column_bytes(query, tagResult));
            if (!haveTag || text != lastTagText) {
                tag = columnValue(query, tagResult);
                lastTagText = text.toByteArray();
                haveTag = true;
            }
        } else {
            tag = columnValue(query, tagResult);
            // A non-text tag is decoded each time and makes the next text tag decode afresh.
            haveTag = false;
        }
        visit(sqlite3_column_int(query, 0), std::move(title), tag);
    }
    m_db.check(rc);
}

std::vector<ItemTable::Stored> ItemTable::stored(const QString &site, int first, int last)
{
    std::vector<Stored> items;
    if (!readable())
        return items;
    // The range is inclusive and comes back in position order. Each row fills every column, tag
    // included, through resultColumn.
    static const QByteArray sql =
        allValuesSql("s.site = ?1 AND s.position >= ?2 AND s.position <= ?3");
    sqlite3_stmt *query = statement(RangeRows, sql.constData());
    if (!query)
        return items;
    hivesql::StatementScope reset(query);
    bindText(query, 1, foldedSite(site));
    sqlite3_bind_int(query, 2, first);
    sqlite3_bind_int(query, 3, last);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        Stored &item = items.emplace_back();
        item.position = sqlite3_column_int(query, 0);
        item.id = sqlite3_column_int64(query, 1);
        for (int column = 0; column < columnCount; ++column)
            item.values[std::size_t(column)] = columnValue(query, resultColumn(column));
    }
    m_db.check(rc);
    return items;
}

qint64 ItemTable::add(const ItemDetails &details)
{
    // Parameter ?f binds field f, in the same order as longColumns.
    static const QByteArray sql = []() -> QByteArray {
        QByteArray parameters;
        for (int field = 1; field < ItemDetails::fieldCount; ++field)
            parameters += (field > 1 ? ", ?" : "?") + QByteArray::number(field);
        return "INSERT INTO items(" + longColumns() + ") VALUES(" + parameters + ")";
    }();
    qint64 id = 0;
    write([&] {
        sqlite3_stmt *insert = statement(AddItem, sql.constData());
        if (!insert)
            return false;
        for (int field = 1; field < ItemDetails::fieldCount; ++field)
            bindValue(insert, field, details[field]);
        if (!step(insert))
            return false;
        // This is the row id SQLite gave this insert. id stays 0 when the hive is not writable or
        // a step fails.
        id = sqlite3_last_insert_rowid(m_db.m_db);
        return true;
    });
    return id;
}

void ItemTable::update(qint64 id, const ItemDetails &details, const Values &stored)
{
    // Only the long fields are compared; when every one holds, nothing is written.
    bool same = true;
    for (int field = 1; same && field < ItemDetails::fieldCount; ++field)
        same = holds(stored[std::size_t(field)], details[field]);
    if (same)
        return;
    // ?1 is the id, so field f binds ?(f + 1). Every long column is rewritten once any one of them
    // differs.
    static const QByteArray sql = []() -> QByteArray {
        QByteArray set;
        for (int field = 1; field < ItemDetails::fieldCount; ++field) {
            set += (field > 1 ? ", " : "") + ItemDetails::valueName(field).toLower().toLatin1() +
                   " = ?" + QByteArray::number(field + 1);
        }
        return "UPDATE items SET " + set + " WHERE id = ?1";
    }();
    write([&] {
        sqlite3_stmt *change = statement(UpdateItem, sql.constData());
        if (!change)
            return false;
        sqlite3_bind_int64(change, 1, id);
        for (int field = 1; field < ItemDetails::fieldCount; ++field)
            bindValue(change, field + 1, details[field]);
        return step(change);
    });
}

void ItemTable::drop(qint64 id)
{
    if (id == 0)
        return;
    write([&] {
        sqlite3_stmt *remove = statement(DropItem, "DELETE FROM items WHERE id = ?1");
        if (!remove)
            return false;
        sqlite3_bind_int64(remove, 1, id);
        return step(remove);
    });
}

void ItemTable::place(const QString &site, int position, qint64 id, const QString &title,
                      const QString &tag)
{
    write([&] {
        // Upsert on the (site, position) key: a free position gets a new row, and a taken one has
        // its item, title and tag written over.
        sqlite3_stmt *upsert =
            statement(Place, "INSERT INTO item_states(site, position, item, title, tag) "
                             "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(site, position) DO UPDATE SET "
                             "item = excluded.item, title = excluded.title, tag = excluded.tag");
        if (!upsert)
            return false;
        bindText(upsert, 1, foldedSite(site));
        sqlite3_bind_int(upsert, 2, position);
        sqlite3_bind_int64(upsert, 3, id);
        bindValue(upsert, 4, title);
        bindValue(upsert, 5, tag);
        return step(upsert);
    });
}

void ItemTable::cutAfter(const QString &site, int last)
{
    write([&] {
        // Only state rows go; their items rows are the caller's to drop.
        sqlite3_stmt *remove =
            statement(CutAfter, "DELETE FROM item_states WHERE site = ?1 AND position > ?2");
        if (!remove)
            return false;
        bindText(remove, 1, foldedSite(site));
        sqlite3_bind_int(remove, 2, last);
        return step(remove);
    });
}

void ItemTable::replaceTags(const std::vector<TagRun> &runs)
{
    if (runs.empty())
        return;
    // A plain value over a range of positions: working the new tag out row by row in SQL cost
    // as much again as writing it.
    write([&] {
        // ifnull lets from = '' match a missing tag. from is bound with bindText because a NULL
        // would never compare equal, while to goes through bindValue so that an empty to stores
        // missing.
        sqlite3_stmt *update = statement(
            ReplaceTags, "UPDATE item_states SET tag = ?4 WHERE site = ?1 AND position BETWEEN ?2 "
                         "AND ?3 AND ifnull(tag, '') = ?5");
        if (!update)
            return false;
        // One statement serves every run and is rebound each time; the first failing run ends the
        // write as failed. E.g. {S, 1..50, "", "new"} tags the positions 1..50 of S whose tag is
        // missing or empty.
        for (const TagRun &run : runs) {
            bindText(update, 1, foldedSite(run.site));
            sqlite3_bind_int(update, 2, run.first);
            sqlite3_bind_int(update, 3, run.last);
            bindValue(update, 4, run.to);
            bindText(update, 5, run.from.toUtf8());
            if (!step(update))
                return false;
        }
        return true;
    });
}

} // namespace brindle
