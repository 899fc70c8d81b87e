/*
 * Builds and shows the two pages of the main window's page view, one for a feed item and one for a
 * subscription. SHOW_Item_Page first maps the chosen number to the item's current number, then
 * marks the item read in the tree and the store and refreshes the site title. It then reads and
 * normalises the item, fills the title panel, and fills a template taken from the subscription's
 * folder or the built-in one. That page is written to disk and shown, unless the item's web link
 * is opened instead. SHOW_Subscription_Page reads the channel values, builds the details table
 * with BUILD_Channel_Details, then writes and shows its page and fills the panel. Both read
 * through the controller's SubscriptionStore and tree.
 */
#include "pages/news_pages.h"

#include "core/options.h"
#include "feed/feed_address.h"
#include "feed/item_status.h"
#include "feed/text_decoding.h"
#include "pages/custom_display.h"

#include <array>
#include <utility>

namespace brindle {
namespace {

// Follows the table's opening tag and each information row, so the written table has one such row
// per line; the header and image rows are not followed by it.
const QString kCrLf = QStringLiteral("\r\n");

// The optional rows of the information table, in their order.
constexpr std::array<std::pair<const char16_t *, ChannelDetails::Field>, 15> kInformationRows = {{
    {u"Language:", ChannelDetails::Language},
    {u"Copyright:", ChannelDetails::Copyright},
    {u"Managing Editor:", ChannelDetails::ManagingEditor},
    {u"Webmaster:", ChannelDetails::WebMaster},
    {u"Publication Date:", ChannelDetails::PubDate},
    {u"Last Build Date:", ChannelDetails::LastBuildDate},
    {u"Category:", ChannelDetails::Category},
    {u"Generator:", ChannelDetails::Generator},
    {u"Docs:", ChannelDetails::Docs},
    {u"Cloud:", ChannelDetails::Cloud},
    {u"TTL (Time To Live):", ChannelDetails::TTL},
    {u"PICS Rating:", ChannelDetails::Rating},
    {u"Text Input:", ChannelDetails::TextInput},
    {u"Skip hours:", ChannelDetails::SkipHours},
    {u"Skip Days:", ChannelDetails::SkipDays},
}};

// A two-column row: the caption right-aligned in the left half, the value in the right half. Both
// go into the markup unchanged, so any escaping is up to the caller.
QString informationRow(const QString &caption, const QString &value)
{
    return QStringLiteral("<tr><td width=\"50%\"><div align=\"right\"><font size=\"2\">") +
           caption + QStringLiteral("</font></div></td><td width=\"50%\"><font size=\"2\">") +
           value + QStringLiteral("</font></td></tr>") + kCrLf;
}

// One centred cell spanning both columns: an optional title line, then the picture, then an
// optional description. When ImageLink is set the picture is wrapped in a borderless link. Only
// the URL and link are escaped; the title and description go in as markup. It is called only when
// ImageURL is set.
QString imageRow(const ChannelDetails &channel)
{
    const QString &url = channel[ChannelDetails::ImageURL];
    const QString &title = channel[ChannelDetails::ImageTitle];
    const QString &link = channel[ChannelDetails::ImageLink];
    const QString &description = channel[ChannelDetails::ImageDescription];

    QString row = QStringLiteral("<tr><td colspan=\"2\"><div align=\"center\"><font size=\"2\">");
    if (!title.isEmpty())
        row += title + QStringLiteral("<br>");
    const QString source = escapeAttributeValue(url);
    if (!link.isEmpty()) {
        row += QStringLiteral("<a href=\"") + escapeAttributeValue(link) +
               QStringLiteral("\"><img src=\"") + source +
               QStringLiteral("\" border=\"0\"></a><br>");
    } else {
        row += QStringLiteral("<img src=\"") + source + QStringLiteral("\"><br>");
    }
    if (!description.isEmpty())
        row += description + QStringLiteral("<br>");
    return row + QStringLiteral("</font></div></td></tr>");
}

bool isWebAddress(const QString &address)
{
    return address.startsWith(u"http://", Qt::CaseInsensitive) ||
           address.startsWith(u"https://", Qt::CaseInsensitive);
}

} // namespace

QString BUILD_Channel_Details(const ChannelPageValues &values,
                              const SubscriptionStore &subscriptions)
{
    const ChannelDetails &channel = values.channel;
    const QString &description = channel[ChannelDetails::Description];

    QString table = QStringLiteral("<table width=\"96%\"  border=\"1\" align=\"center\">") + kCrLf;
    table += QStringLiteral("<tr><td colspan=\"2\"><div align=\"center\"><strong>") +
             (description.isEmpty() ? QStringLiteral("Subscription Information") : description) +
             QStringLiteral("</strong></div></td></tr>");
    // Only the URL decides whether there is an image row; an image title or link without a URL
    // shows nothing.
    if (!channel[ChannelDetails::ImageURL].isEmpty())
        table += imageRow(channel);
    // The rows follow kInformationRows, and empty values are skipped. Title, Link, Description and
    // the image fields are not in that table, so they never appear as rows here.
    for (const auto &[caption, field] : kInformationRows) {
        if (!channel[field].isEmpty())
            table += informationRow(QString::fromUtf16(caption), channel[field]);
    }

    const QString &siteId = values.siteId;
    table += informationRow(
        QStringLiteral("Total news items listed:"),
        QString::number(subscriptions.siteValue(siteId, QStringLiteral("Total Items")).toNumber()));
    table += informationRow(
        QStringLiteral("Total successive errors:"),
        QString::number(subscriptions.siteValue(siteId, QStringLiteral("Error Count")).toNumber()));
    // Why the last download failed, while it did: a server's own words, so escaped.
    const QString lastError = subscriptions.lastDownloadError(siteId);
    if (!lastError.isEmpty())
        table += informationRow(QStringLiteral("Last download error:"), lastError.toHtmlEscaped());
    table +=
        informationRow(QStringLiteral("RSS URL:"),
                       addressWithoutPassword(
                           subscriptions.siteValue(siteId, QStringLiteral("RSS URL")).toText()));
    // The identifier is inserted exactly as given, without escaping.
    table += informationRow(QStringLiteral("Custom Content Site ID:"), siteId);
    return table + QStringLiteral("</table>");
}

bool takeAnchorFromTitle(QString &title, QString &link)
{
    const QString open = QStringLiteral("<a href=\"");
    const qsizetype addressStart = title.indexOf(open, 0, Qt::CaseInsensitive);
    if (addressStart < 0)
        return false;
    const qsizetype from = addressStart + open.size();
    const qsizetype addressEnd = title.indexOf(QStringLiteral("\">"), from);
    const qsizetype textStart = title.indexOf(u'>');
    const qsizetype textEnd = title.indexOf(QStringLiteral("</a>"), 0, Qt::CaseInsensitive);
    if (addressEnd < 0 || textEnd < 0 || textEnd <= textStart)
        return false;
    const QString address = title.mid(from, addressEnd - from);
    title = title.mid(textStart + 1, textEnd - textStart - 1);
    if (link.isEmpty())
        link = address;
    return true;
}

NewsPages::NewsPages(NewsTreeController &controller, PageView &view, TitlePanelView &panel,
                     ShellOpener &shell, ActivityLog &log)
    : m_controller(controller), m_view(view), m_panel(panel), m_shell(shell), m_log(log)
{}

// Each field is read from the store by its value name. The title and link then pass through
// Flatten_Whitespace, with only the title keeping spaces by its flag. The description passes
// through Decode_Entities.
ItemDetails NewsPages::readItemDetails(const QString &siteId, int n) const
{
    const SubscriptionStore &subscriptions = m_controller.subscriptions();
    ItemDetails item;
    for (int field = 0; field < ItemDetails::fieldCount; ++field)
        item[field] = subscriptions.itemValue(siteId, n, ItemDetails::valueName(field)).toText();
    item[ItemDetails::Title] = Flatten_Whitespace(item[ItemDetails::Title], KeepSpaces::Yes);
    item[ItemDetails::Link] = Flatten_Whitespace(item[ItemDetails::Link], KeepSpaces::No);
    item[ItemDetails::Description] = Decode_Entities(item[ItemDetails::Description]);
    return item;
}

// Title comes from Site_Title, not the stored value. The loop reads every field from Link up to
// fieldCount, so Title must be the only field before Link; any other field placed before Link
// would stay empty.
ChannelPageValues NewsPages::readChannelValues(const QString &siteId) const
{
    const SubscriptionStore &subscriptions = m_controller.subscriptions();
    ChannelPageValues values;
    values.siteId = siteId;
    values.channel[ChannelDetails::Title] = subscriptions.Site_Title(siteId);
    for (int field = ChannelDetails::Link; field < ChannelDetails::fieldCount; ++field) {
        values.channel[field] =
            subscriptions.siteValue(siteId, ChannelDetails::valueName(field)).toText();
    }
    return values;
}

// Does nothing when the tree has no node for the item. The tree tag is always replaced; the store
// is written only when the item was unread.
void NewsPages::markShown(const QString &siteId, int n)
{
    NewsTree &tree = m_controller.tree();
    NewsNode *item = tree.item(siteId, n);
    if (!item)
        return;
    const bool wasUnread = item->tag().contains(status::unread());
    const QString tag = status::markedRead(item->tag());
    m_controller.setItemTag(item, tag);
    if (wasUnread) // dropping "<NEW>" alone is not worth a store write
        m_controller.subscriptions().setItemText(siteId, n, QStringLiteral("Tag"), tag);
}

// The switch counts as on when its effective value is nonzero.
bool NewsPages::switchOn(const QString &siteId, SubscriptionSwitch which) const
{
    return readSubscriptionSwitch(m_controller.subscriptions().store(), m_controller.context(),
                                  siteId, which)
               .effective != 0;
}

// Copies the logo and the five colours; the caller sets the tags, title and link.
void NewsPages::applyColours(TitlePanelContent &content, const DisplaySettings &settings)
{
    content.logoFile = settings.logoFile;
    content.backgroundColour = settings.background;
    content.titleColour = settings.titleText;
    content.captionColour = settings.defaultText;
    content.linkColour = settings.linkText;
    content.linkHoverColour = settings.linkHoverText;
}

void NewsPages::SHOW_Item_Page(const QString &siteId, int shownNumber)
{
    // Another process may have renumbered the items since the node was chosen.
    const int n = m_controller.syncItem(siteId, shownNumber);
    // A result of 0 means there is no item to show, so nothing changes; not even the running page
    // is stopped.
    if (n == 0)
        return;
    const AppContext &context = m_controller.context();
    m_view.stop();
    markShown(siteId, n);
    // Comes after markShown, so the site title is refreshed after the item's tag has changed.
    m_controller.UPDATE_Site_Title(siteId, false, true);
    const DisplaySettings settings = APPLY_Display_Settings(context, siteId);

    ItemDetails item = readItemDetails(siteId, n);
    QString &title = item[ItemDetails::Title];
    QString &link = item[ItemDetails::Link];
    QString &guid = item[ItemDetails::GUID];
    // The result is ignored; a title without a complete anchor stays as it is.
    takeAnchorFromTitle(title, link);
    const QString home = linklessHomeAddress();
    if (!home.isEmpty() && (link.toLower() == home || link.toLower() == home + u'/'))
        link.clear();

    // An item without a link is still reachable through a GUID; one whose GUID only repeats
    // the link shows it once.
    if (link.toLower() == guid.toLower())
        guid.clear();
    // The panel gets the item's title and link, with the site identifier as both tags.
    TitlePanelContent content;
    applyColours(content, settings);
    content.logoTag = siteId;
    content.title = title;
    // "Link:" is used when there is a link, or when there is no GUID either, in which case an
    // empty link is shown. Otherwise the GUID takes the link's place; for example, an empty link
    // with a GUID of "urn:x" gives "GUID: " and "urn:x". That replacement also feeds the
    // auto-display test below.
    if (!link.isEmpty() || guid.isEmpty()) {
        content.linkCaption = QStringLiteral("Link: ");
    } else {
        content.linkCaption = QStringLiteral("GUID: ");
        link = guid;
    }
    content.link = link;
    content.linkTag = siteId;
    m_panel.showTitlePanel(content);

    // An own template is filled in the subscription's folder; the default is filled in the custom
    // folder, so the page file path differs between the two.
    const PageTemplate page = choosePageTemplate(context.customFolder, siteId, TemplateKind::Item);
    const QString path = page.folder + pageFileName();
    const QString filled = FILL_Item_Template(page.text, item);
    // Only pages from the built-in templates get the colour-scheme style inserted.
    writePageFile(path, page.own ? filled : withColourSchemes(filled));

    // Only web addresses are opened by themselves: a link or GUID of another scheme is shown
    // on the item page, where the user can still click it.
    if (isWebAddress(link) && switchOn(siteId, SubscriptionSwitch::AutoDisplay)) {
        // The page file has already been written but is not shown; the view keeps whatever it had
        // after stop().
        if (switchOn(siteId, SubscriptionSwitch::ExternalBrowser)) {
            m_shell.ShellOpen(link);
            return;
        }
        // The site title is taken from the tree node's tag, or from the store when the tree has no
        // node.
        const NewsNode *subscription = m_controller.tree().subscription(siteId);
        const QString siteTitle =
            subscription ? subscription->tag() : m_controller.subscriptions().Site_Title(siteId);
        const QString line = QStringLiteral("Auto loading ") + siteTitle +
                             QStringLiteral(" news item \"") + title + u'"';
        // The continuation runs later, so it holds a pointer to the log and its own copy of the
        // line. The line is logged only if this navigation ends before another one replaces it.
        ActivityLog *log = &m_log;
        m_view.navigateToAddress(
            link, [log, line] { log->add(line, LogCustom, QStringLiteral("browser")); });
        return;
    }
    // Without auto display, and for links that are not web addresses, the written file is shown as
    // a feed page.
    m_view.navigateToFile(path, PageTrust::FeedPage, [] {});
}

// Unlike the item page, this neither resynchronises, marks nor recounts anything.
void NewsPages::SHOW_Subscription_Page(const QString &siteId)
{
    const AppContext &context = m_controller.context();
    m_view.stop();
    ChannelPageValues channel = readChannelValues(siteId);
    const PageTemplate page =
        choosePageTemplate(context.customFolder, siteId, TemplateKind::Subscription);
    // The table must exist before filling, because [CHANNEL_DETAILS] is replaced from
    // values.details.
    channel.details = BUILD_Channel_Details(channel, m_controller.subscriptions());
    const QString path = page.folder + pageFileName();
    const QString filled = FILL_Channel_Template(page.text, channel);
    writePageFile(path, page.own ? filled : withColourSchemes(filled));
    m_view.navigateToFile(path, PageTrust::FeedPage, [] {});

    TitlePanelContent content;
    // Display settings are read here, after the page has started loading.
    applyColours(content, APPLY_Display_Settings(context, siteId));
    content.logoTag = siteId;
    content.title = channel.channel[ChannelDetails::Title];
    content.link = channel.channel[ChannelDetails::Link];
    // With a link the window shows title, link and this hint on three lines; without one the
    // title alone, centred on the logo.
    if (!content.link.isEmpty()) {
        content.linkCaption = QStringLiteral("Left click to open link in ") + context.programName +
                              QStringLiteral(", right click to open in external browser");
    }
    // The tag is the fixed "SITE" value rather than the site identifier the item page uses.
    content.linkTag = siteLinkTag();
    m_panel.showTitlePanel(content);
}

} // namespace brindle
