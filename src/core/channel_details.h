#pragma once

#include <QString>

#include <array>

namespace brindle {

// The 24 channel texts of a feed header, in the order in which they are read and stored.
struct ChannelDetails
{
    static constexpr int fieldCount = 24;
    std::array<QString, fieldCount> fields;

    // Field indexes, in order.
    enum Field
    {
        Title,
        Link,
        Description,
        Language,
        Copyright,
        ManagingEditor,
        WebMaster,
        PubDate,
        LastBuildDate,
        Category,
        Generator,
        Docs,
        Cloud,
        TTL,
        Rating,
        TextInput,
        SkipHours,
        SkipDays,
        ImageURL,
        ImageTitle,
        ImageLink,
        ImageWidth,
        ImageHeight,
        ImageDescription
    };

    const QString &operator[](int field) const { return fields[std::size_t(field)]; }
    QString &operator[](int field) { return fields[std::size_t(field)]; }

    // "Title", "Link", ... "ImageDescription": the names the command-line tool prints.
    static QString fieldName(int field);
    // The store's value name of a field: "CHANNEL Title" ... "CHANNEL IMAGE Description".
    static QString valueName(int field);
};

// The 13 texts of one cached news item, in the order in which they are read and stored.
struct ItemDetails
{
    static constexpr int fieldCount = 13;
    std::array<QString, fieldCount> fields;

    enum Field
    {
        Title,
        Link,
        Description,
        Author,
        Category,
        Comments,
        Enclosure,
        GUID,
        PubDate,
        Source,
        Thumb,
        Homepage,
        Releasedate
    };

    const QString &operator[](int field) const { return fields[std::size_t(field)]; }
    QString &operator[](int field) { return fields[std::size_t(field)]; }

    // The store's value name of a field, also the name the command-line tool prints: "Title",
    // "Link", ... "Releasedate".
    static QString valueName(int field);
    // The feed element a field is read from: "title", "link", ... "releasedate".
    static QString elementName(int field);
};

} // namespace brindle
