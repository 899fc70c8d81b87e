#include "pages/local_pages.h"

#include "core/file_helpers.h"
#include "core/options.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

// The source pages are compiled into this (static) library; its resources must be registered by
// hand before they can be read. Q_INIT_RESOURCE declares a function of the global namespace, so
// it is called from here and not from inside namespace brindle.
static void registerPageResources()
{
    Q_INIT_RESOURCE(pages);
}

namespace brindle {
namespace {

void ensurePageResources()
{
    static const bool registered = (registerPageResources(), true);
    Q_UNUSED(registered);
}

QString pageFile(const AppContext &context, const QString &name, const QString &prefix)
{
    return localPageFolder(context) + prefix + name + QStringLiteral(".htm");
}

// The text goes first inside the body; a page without a body tag gets it at its start.
QString insertAfterBodyTag(const QString &page, const QString &text)
{
    const qsizetype body = page.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    const qsizetype end = body < 0 ? -1 : page.indexOf(u'>', body);
    QString result = page;
    return result.insert(end < 0 ? 0 : end + 1, text);
}

} // namespace

QString localPageFolder(const AppContext &context)
{
    return context.systemFolder + QStringLiteral("brindle/");
}

QString localPageName(int pageNumber)
{
    switch (pageNumber) {
    case 1:
        return QStringLiteral("donate");
    case 2:
        return QStringLiteral("help");
    default:
        return QStringLiteral("about");
    }
}

QString fillPagePlaceholders(const QString &page, const QString &programName,
                             const QString &versionText)
{
    QString filled = page;
    filled.replace(QStringLiteral("[UPROGTITLE]"), programName.toUpper());
    filled.replace(QStringLiteral("[PROGTITLE]"), programName);
    filled.replace(QStringLiteral("%5BPROGTITLE%5D"), programName);
    filled.replace(QStringLiteral("[VERSION]"), versionText);
    filled.replace(QStringLiteral("%5BVERSION%5D"), versionText);
    return filled;
}

QString insertPageScript(const QString &page, const QString &script)
{
    QString result = page;
    const QString head = QStringLiteral("<head>");
    result.replace(head, head + script);
    result.replace(QStringLiteral("<HEAD>"), head + script);
    return result;
}

QString onlineAboutAddress(const AppContext &context)
{
    return context.webSpaceBase + QStringLiteral("online_about.htm");
}

QString makerSiteAddress(const AppContext &context)
{
    return context.webSpaceBase;
}

QString supportMailAddress()
{
    return kSupportAddress.toString();
}

QString makerBannerPicture()
{
    ensurePageResources();
    return QStringLiteral(":/pages/banner.svg");
}

TitlePanelContent makerBannerContent(const AppContext &context)
{
    TitlePanelContent content;
    content.showBanner = true;
    content.logoFile = makerBannerPicture();
    content.backgroundColour = 0xFFFFFF;
    content.titleColour = 0x000000;
    content.captionColour = 0x000000;
    content.linkColour = colourValue(0, 0, 255);
    content.linkHoverColour = colourValue(0x32, 0x98, 0xFF);
    content.title = context.programName + QStringLiteral(", officially supported by Vantory...");
    // No caption: only the address shows, and a click on it opens the external browser.
    content.link = makerSiteAddress(context);
    content.linkTag = QStringLiteral("EXT");
    return content;
}

QString missingPageText(const AppContext &context, const QString &name)
{
    // The file name comes from the data home, which may hold any character: it is escaped both in
    // the visible text and inside the link so that it cannot turn into markup.
    const QString missing = localPageFolder(context) + name + QStringLiteral(".htm");
    const QString subject = context.programName + QStringLiteral("%20(") + context.versionText +
                            QStringLiteral(") - Unable to find file: ") + missing;
    const QString first = QStringLiteral("Unable to find the file: ") + missing.toHtmlEscaped() +
                          QStringLiteral("<br><br>");
    const QString second = QStringLiteral("Please contact <a href=\"mailto:") +
                           supportMailAddress() + QStringLiteral("?subject=") +
                           subject.toHtmlEscaped() +
                           QStringLiteral("\">Orrin</a> if the problem persists");
    return QStringLiteral("<html><body>") + first + second + QStringLiteral("</body></html>");
}

void installLocalPages(const AppContext &context)
{
    ensurePageResources();
    const QString folder = localPageFolder(context);
    CreateFolder(folder);
    for (int number = 0; number <= 2; ++number) {
        const QString name = localPageName(number) + QStringLiteral(".htm");
        InstallFileIfAbsent(QStringLiteral(":/pages/") + name, folder + name);
    }
}

LocalPages::LocalPages(const AppContext &context, const Options &options, PageView &pageView,
                       TitlePanelView &titlePanel, QString script, OnlineSource isOnline)
    : m_context(context), m_options(options), m_pageView(pageView), m_titlePanel(titlePanel),
      m_script(std::move(script)), m_isOnline(std::move(isOnline))
{}

QString startHintLine()
{
    return QStringLiteral(
        "<p id=\"start-hint\"><b>No subscriptions yet:</b> choose <b>Menu &gt; Add "
        "Subscription...</b> (Ctrl+N) to add a feed, and set an update interval in <b>Menu &gt; "
        "Settings</b> to have your feeds updated by themselves.</p>");
}

void LocalPages::SHOW_Local_Page(int pageNumber, PageView::Continuation loaded)
{
    showLocalPage(pageNumber, QString(), std::move(loaded));
}

void LocalPages::showLocalPage(int pageNumber, const QString &firstLine,
                               PageView::Continuation loaded)
{
    const QString name = localPageName(pageNumber);
    SHOW_Maker_Banner();

    const QString source = pageFile(m_context, name, QString());
    const QString filled = pageFile(m_context, name, QStringLiteral("rss_"));
    if (FileExists(source)) {
        QString page = ReadTextFile(source);
        page = fillPagePlaceholders(page, m_context.programName, m_context.versionText);
        page = insertPageScript(page, m_script);
        if (!firstLine.isEmpty())
            page = insertAfterBodyTag(page, firstLine);
        WriteTextFile(filled, page);
    } else {
        // Pages are always shown from files: the missing-page text takes the place of the filled
        // page. The folder itself may be what is missing.
        CreateFolder(localPageFolder(m_context));
        if (WriteTextFile(filled, missingPageText(m_context, name)) == 0) {
            m_pageView.navigateToAddress(QStringLiteral("about:blank"), std::move(loaded));
            return;
        }
    }
    m_pageView.navigateToFile(filled, PageTrust::LocalPage, std::move(loaded));
}

void LocalPages::SHOW_Start_Page()
{
    if (m_nothingSubscribed && m_nothingSubscribed()) {
        showLocalPage(0, startHintLine(), {});
        return;
    }
    const bool ignoreNetStatus = m_options.isOn(Option::IgnoreNetStatus, OptionTest::EqualToOne);
    if (ignoreNetStatus || (m_isOnline && m_isOnline())) {
        SHOW_Maker_Banner();
        // No wait: the window clears the tag once the page completes, and shows the local about
        // page instead when it fails while the tag is still set.
        m_pageView.navigateToAddress(onlineAboutAddress(m_context), {});
        m_pageView.setTag(QStringLiteral("INIT"));
        return;
    }
    SHOW_Local_Page(0);
}

void LocalPages::SHOW_Maker_Banner()
{
    m_titlePanel.showTitlePanel(makerBannerContent(m_context));
}

} // namespace brindle
