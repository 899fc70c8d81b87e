#pragma once

#include "core/channel_details.h"

#include <QString>

// The HTML templates of the subscription and item pages, their placeholders, and where a filled
// page is written.
namespace brindle {

// What a subscription template is filled with: the channel texts (the title being the display
// title), the subscription's identifier and the "Subscription Information" table.
struct ChannelPageValues
{
    ChannelDetails channel;
    QString siteId;
    QString details; // fills "[CHANNEL_DETAILS]"
};

// A value made safe to place inside a tag's attribute: the characters that could end the
// attribute (quotes, '<', '>', blanks, '`') become character references, which the browser turns
// back into the same value. '&' stays, so that references already in the value keep working.
QString escapeAttributeValue(const QString &value);

// Replaces the upper-case channel placeholders one after the other, every occurrence each, with
// the values inserted as they are between tags, and through escapeAttributeValue where the
// placeholder stands inside a tag. Each replacement works on the result of the previous ones;
// "[CHANNEL_DETAILS]" comes last.
QString FILL_Channel_Template(const QString &templateText, const ChannelPageValues &values);
// The same for the item placeholders; an "http://" GUID becomes an anchor to itself and a
// thumbnail an image element first (the values escaped inside their attributes).
QString FILL_Item_Template(const QString &templateText, const ItemDetails &item);

QString DEFAULT_Item_Template();
QString DEFAULT_Subscription_Template();
// One script element, on one line, that makes the right mouse button and the context menu do
// nothing in the page.
QString NO_Right_Click_Script();

// The shown page and the preview page.
inline QString pageFileName()
{
    return QStringLiteral("rss_main.htm");
}
inline QString previewFileName()
{
    return QStringLiteral("test_main.htm");
}

enum class TemplateKind
{
    Item,         // "item_main.htm"
    Subscription, // "sub_main.htm"
};

// The template a page of a subscription is made from and the folder its page goes to: the
// subscription's own template file, with the page beside it so that the template's relative
// links and pictures resolve; else the built-in one, with the page in the custom folder itself.
// A page made from one of our own templates, with a style that follows the desktop's dark colour
// scheme (prefers-color-scheme) put first into its head. Templates users write are shown as
// they wrote them.
QString withColourSchemes(const QString &page);

struct PageTemplate
{
    QString text;
    QString folder; // ends in '/'
    bool own = false;
};

// The subscription's folder: the custom folder, the identifier and '/'.
QString subscriptionFolder(const QString &customFolder, const QString &siteId);
QString templateFileName(TemplateKind kind);
// An own template counts only when it is a readable file lying inside the subscription's folder.
PageTemplate choosePageTemplate(const QString &customFolder, const QString &siteId,
                                TemplateKind kind);

// The text as the single-byte code page can carry it: every character outside the code page
// becomes a decimal numeric character reference ("&#937;"; a surrogate pair is one character,
// a lone surrogate becomes "&#65533;"), so that no character of a feed is lost on a page.
QString withCharacterReferences(const QString &text);
// Writes a page (WriteTextFile: code page, final CR LF, a link in the page's place replaced,
// never followed) with the references above.
qint32 writePageFile(const QString &path, const QString &text);

} // namespace brindle
