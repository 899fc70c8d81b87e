#pragma once

#include "core/channel_details.h"

#include <QString>
#include <QStringList>

// A plain text scanner over decoded feed text: fixed tag texts compared without case, the first
// occurrence wins, no document tree. Every search runs forward, so no input makes it quadratic.
namespace brindle {

// The content of the first element of that name ("<name>" exactly, no attributes) up to the
// first "</name>", with spaces trimmed at both ends; "" when either tag is missing.
QString Get_Element(const QString &name, QStringView text);

// "<item rdf" when the text contains it anywhere (any case), else "<item>".
QString Item_Start_Tag(QStringView text);

// Which item start tag the text uses, as Item_Start_Tag says. Looking costs a pass over the text
// without it, so a reader of a whole feed looks once and hands it to the functions below.
enum class ItemStart
{
    Plain, // "<item>"
    Rdf    // "<item rdf"
};
ItemStart itemStartOf(QStringView text);

// True when the text holds its item start tag and "</item>": a text that fails is not a feed.
bool Has_Items(QStringView text);
bool Has_Items(QStringView text, ItemStart start);

// The text before the first item start tag (the whole text when there is none).
QStringView Feed_Header(QStringView text);
QStringView Feed_Header(QStringView text, ItemStart start);

// The 18 channel fields from the header without its image block, the 6 image fields from it.
ChannelDetails Read_Channel_Details(const QString &header);

// The item blocks, in text order: each runs from where the previous one ended through the end
// of the next "</item>".
QList<QStringView> Split_Items(QStringView text);
QList<QStringView> Split_Items(QStringView text, ItemStart start);

// The 13 item fields of one block.
ItemDetails Read_Item_Details(QStringView block);

// A feed file's text as the merge reads it: bytes as code-page characters, decoded as UTF-8 when
// it says so, entities decoded.
QString Decode_Feed_Text(const QString &fileText);

} // namespace brindle
