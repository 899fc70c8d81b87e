/*
 * Maps the field indexes of channel and item details to names through three constant tables, each
 * in the order of its Field enum. The tables hold the channel's printed names, the channel's
 * stored value names and the item's value names. The lower-case forms of the item names are the
 * feed element names.
 */
#include "core/channel_details.h"

namespace brindle {
namespace {

// The index into each table is the Field enum value, so entries must follow the enum order
// exactly. More entries than fieldCount do not compile.
constexpr std::array<const char16_t *, ChannelDetails::fieldCount> kChannelFieldNames = {
    u"Title",      u"Link",        u"Description",
    u"Language",   u"Copyright",   u"ManagingEditor",
    u"WebMaster",  u"PubDate",     u"LastBuildDate",
    u"Category",   u"Generator",   u"Docs",
    u"Cloud",      u"TTL",         u"Rating",
    u"TextInput",  u"SkipHours",   u"SkipDays",
    u"ImageURL",   u"ImageTitle",  u"ImageLink",
    u"ImageWidth", u"ImageHeight", u"ImageDescription"};

// As stored; "CHANNEL CLoud" is spelt so on purpose (names compare without case).
constexpr std::array<const char16_t *, ChannelDetails::fieldCount> kChannelValueNames = {
    u"CHANNEL Title",       u"CHANNEL Link",         u"CHANNEL Description",
    u"CHANNEL Language",    u"CHANNEL Copyright",    u"CHANNEL ManagingEditor",
    u"CHANNEL WebMaster",   u"CHANNEL PubDate",      u"CHANNEL LastBuildDate",
    u"CHANNEL Category",    u"CHANNEL Generator",    u"CHANNEL Docs",
    u"CHANNEL CLoud",       u"CHANNEL TTL",          u"CHANNEL Rating",
    u"CHANNEL TextInput",   u"CHANNEL SkipHours",    u"CHANNEL SkipDays",
    u"CHANNEL IMAGE URL",   u"CHANNEL IMAGE Title",  u"CHANNEL IMAGE Link",
    u"CHANNEL IMAGE Width", u"CHANNEL IMAGE Height", u"CHANNEL IMAGE Description"};

constexpr std::array<const char16_t *, ItemDetails::fieldCount> kItemValueNames = {
    u"Title", u"Link",    u"Description", u"Author", u"Category", u"Comments",   u"Enclosure",
    u"GUID",  u"PubDate", u"Source",      u"Thumb",  u"Homepage", u"Releasedate"};

} // namespace

QString ChannelDetails::fieldName(int field)
{
    // Field must lie between 0 and fieldCount - 1, because the index is not checked. For example,
    // ChannelDetails::TTL is 13 and gives "TTL".
    return QString::fromUtf16(kChannelFieldNames[std::size_t(field)]);
}

QString ChannelDetails::valueName(int field)
{
    return QString::fromUtf16(kChannelValueNames[std::size_t(field)]);
}

QString ItemDetails::valueName(int field)
{
    return QString::fromUtf16(kItemValueNames[std::size_t(field)]);
}

QString ItemDetails::elementName(int field)
{
    // Derived from the value names rather than kept in a table: "Releasedate" gives "releasedate"
    // and "GUID" gives "guid".
    return valueName(field).toLower();
}

} // namespace brindle
