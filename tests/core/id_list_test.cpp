/*
 * Checks the comma-separated id list helpers against each other. idListEntries splits a list into
 * entries, and idListContains, idListRemove and idListAppend are held to whole-entry matching
 * rather than text search. Case tables run under SCOPED_TRACE so a failure names its input. The
 * last test ties idListContains to idListEntries across every list and id pair, so the two cannot
 * disagree on blanks, missing final commas or empty pieces.
 */
#include "core/id_list.h"

#include <gtest/gtest.h>

using namespace brindle;

TEST(IdList, EntriesAreThePiecesBetweenTheCommas)
{
    // Each case pairs a raw list with the entries it must split into. Outer blanks are trimmed and
    // an all-blank list has no entries. A trailing comma adds no empty entry, but an empty piece
    // between two commas is kept, so "A1,,B2," gives A1, an empty string and B2.
    const struct
    {
        QString list;
        QStringList entries;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("8F991B5A,9215987X,"),
         {QStringLiteral("8F991B5A"), QStringLiteral("9215987X")}},
        // Without the final comma the last entry still counts.
        {QStringLiteral(" A1,B2 "), {QStringLiteral("A1"), QStringLiteral("B2")}},
        {QStringLiteral("G1"), {QStringLiteral("G1")}},
        {QStringLiteral("A1,,B2,"), {QStringLiteral("A1"), QString(), QStringLiteral("B2")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        EXPECT_EQ(idListEntries(c.list), c.entries);
    }
}

TEST(IdList, WholeEntriesOnly)
{
    // A substring search would find 8F99 inside A8F99 or 8F991; only an entry equal to the id
    // counts, so both lists say false.
    EXPECT_FALSE(idListContains(QStringLiteral("A8F99,"), QStringLiteral("8F99")));
    EXPECT_FALSE(idListContains(QStringLiteral("8F991,"), QStringLiteral("8F99")));
    EXPECT_TRUE(idListContains(QStringLiteral("A8F99,8F99,"), QStringLiteral("8F99")));
    // Removal drops only the whole matching entry and keeps its neighbours in order.
    EXPECT_EQ(idListRemove(QStringLiteral("A8F99,8F99,"), QStringLiteral("8F99")),
              QStringLiteral("A8F99,"));
    EXPECT_EQ(idListRemove(QStringLiteral("8F99,A8F99,B1,"), QStringLiteral("8F99")),
              QStringLiteral("A8F99,B1,"));
    // In each removal case the result ends in a comma even when the input lacked one, so "A1,B2"
    // minus A1 gives "B2,".
    EXPECT_EQ(idListRemove(QStringLiteral("A1,B2"), QStringLiteral("A1")), QStringLiteral("B2,"));
    EXPECT_EQ(idListRemove(QStringLiteral("A1,B2"), QStringLiteral("B2")), QStringLiteral("A1,"));
    EXPECT_TRUE(idListContains(QStringLiteral("G1"), QStringLiteral("G1")));
    // Appending trims the list first: " A1, " plus B2 gives "A1,B2,", with no blank and no doubled
    // comma, and an empty list gives just "B2,".
    EXPECT_EQ(idListAppend(QStringLiteral(" A1, "), QStringLiteral("B2")),
              QStringLiteral("A1,B2,"));
    EXPECT_EQ(idListAppend(QString(), QStringLiteral("B2")), QStringLiteral("B2,"));
    // Never glued onto a last entry that lacks its comma.
    EXPECT_EQ(idListAppend(QStringLiteral("G1"), QStringLiteral("9215987X")),
              QStringLiteral("G1,9215987X,"));
}

TEST(IdList, ContainsSaysWhatTheEntriesSay)
{
    const QStringList lists = {QString(),
                               QStringLiteral(","),
                               QStringLiteral(" , "),
                               QStringLiteral("A1,,B2,"),
                               QStringLiteral(" A1, B2 "),
                               QStringLiteral("A1,B2"),
                               QStringLiteral("A1,B2,"),
                               QStringLiteral("B2,A1"),
                               QStringLiteral("A1,A1,")};
    // The ids include one led by a blank, one holding a comma, and the single characters of A1, so
    // a substring or trimming shortcut in idListContains would show up as a mismatch.
    const QStringList ids = {QString(),
                             QStringLiteral("A1"),
                             QStringLiteral(" B2"),
                             QStringLiteral("B2"),
                             QStringLiteral("A1,"),
                             QStringLiteral("A"),
                             QStringLiteral("1")};
    for (const QString &list : lists) {
        for (const QString &id : ids) {
            SCOPED_TRACE(QString(list + u'|' + id).toStdString());
            // The split entries are the reference answer: for "A1,,B2," and an empty id both must
            // say true, because the split keeps that empty piece.
            EXPECT_EQ(idListContains(list, id), idListEntries(list).contains(id));
        }
    }
}
