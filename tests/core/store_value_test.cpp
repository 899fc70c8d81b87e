/*
 * Checks how a StoreValue converts when it is read, and how plain values are turned into the
 * number and text forms that get stored. The first test runs a table in which each row gives a
 * value and the number, text and flag expected from it. The second test calls the free
 * toStoredNumber and toStoredText functions directly.
 */
#include "core/store_value.h"

#include <gtest/gtest.h>

using brindle::StoreValue;

TEST(StoreValue, ConversionsAtThePointOfUse)
{
    // Each row pairs one value with what toNumber, toText and toBool must give for it; a missing
    // value reads as 0, empty text and false.
    const struct
    {
        const char *name;
        StoreValue value;
        qint32 number;
        QString text;
        bool flag;
    } cases[] = {
        {"missing", StoreValue(), 0, QString(), false},
        {"zero", StoreValue::fromNumber(0), 0, QStringLiteral("0"), false},
        {"negative", StoreValue::fromNumber(-7), -7, QStringLiteral("-7"), true},
        {"numeric text", StoreValue::fromString(QStringLiteral(" 42 ")), 42, QStringLiteral(" 42 "),
         true},
        {"half to even", StoreValue::fromString(QStringLiteral("12.5")), 12, QStringLiteral("12.5"),
         true},
        {"zero text", StoreValue::fromString(QStringLiteral("0")), 0, QStringLiteral("0"), false},
        {"True", StoreValue::fromString(QStringLiteral("True")), 0, QStringLiteral("True"), true},
        {"false", StoreValue::fromString(QStringLiteral("false")), 0, QStringLiteral("false"),
         false},
        {"word", StoreValue::fromString(QStringLiteral("yes")), 0, QStringLiteral("yes"), false},
    };
    // SCOPED_TRACE tags every failure with the row's name, so one loop can cover all rows.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Numeric text is read with its spaces trimmed (" 42 " gives 42) and rounded half to even
        // ("12.5" gives 12). Text that is not a number, such as "True" or "yes", reads as 0.
        EXPECT_EQ(c.value.toNumber(), c.number);
        // toText gives back stored text exactly, spaces included, and writes numbers in decimal.
        EXPECT_EQ(c.value.toText(), c.text);
        // Only these rows give true: nonzero numbers, numeric text other than "0", and "True";
        // "false" and an unrelated word such as "yes" give false.
        EXPECT_EQ(c.value.toBool(), c.flag);
    }
}

TEST(StoreValue, StoredForms)
{
    using brindle::toStoredNumber;
    // Halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14, and -0.5 gives 0.
    EXPECT_EQ(toStoredNumber(12.5), 12);
    EXPECT_EQ(toStoredNumber(13.5), 14);
    EXPECT_EQ(toStoredNumber(-0.5), 0);
    EXPECT_EQ(toStoredNumber(QStringLiteral("7")), 7);
    EXPECT_EQ(toStoredNumber(true), 1);
    // Text that is not a number and a double beyond the qint32 range (3e10 is above 2147483647)
    // both give no stored number.
    EXPECT_EQ(toStoredNumber(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(toStoredNumber(3e10), std::nullopt);
    // A true flag is stored as the capitalised word "True", which toBool in the table above reads
    // back as true.
    EXPECT_EQ(brindle::toStoredText(true), QStringLiteral("True"));
    EXPECT_EQ(brindle::toStoredText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(brindle::toStoredText(42), QStringLiteral("42"));
}
