#pragma once

#include "core/app_context.h"
#include "pages/page_view.h"
#include "pages/title_panel.h"

#include <QString>

#include <functional>

namespace brindle {

class Options;

// Brindle's own pages: "about", "help" and "donate", kept as HTML files in the page folder
// (SystemFolder + "brindle/"), filled with the program's name and version and shown in the page
// view; the online about page shown at start-up; and the maker's banner in the title panel.

// The page folder, ending in '/'.
QString localPageFolder(const AppContext &context);
// The page of a menu number: 1 "donate", 2 "help", anything else "about".
QString localPageName(int pageNumber);
// Replaces, everywhere and in exact case, in this order: "[UPROGTITLE]" by the program name in
// upper case, "[PROGTITLE]" and "%5BPROGTITLE%5D" by the program name, "[VERSION]" and
// "%5BVERSION%5D" by the version text.
QString fillPagePlaceholders(const QString &page, const QString &programName,
                             const QString &versionText);
// Puts the script right after every "<head>", then turns every "<HEAD>" into "<head>" followed by
// the script. A head tag in mixed case is left as it is.
QString insertPageScript(const QString &page, const QString &script);

// The maker's online about page, on the web space.
QString onlineAboutAddress(const AppContext &context);
// The maker's web site shown in the banner (the web space).
QString makerSiteAddress(const AppContext &context);
// Where the "file not found" page asks the user to write.
QString supportMailAddress();
// The banner picture, compiled in.
QString makerBannerPicture();
// What the title panel shows while a local page is on screen.
TitlePanelContent makerBannerContent(const AppContext &context);

// The page shown in place of a page whose source file is missing: "Unable to find the file: "
// and the file, then a mail link to the support address asking to report it.
QString missingPageText(const AppContext &context, const QString &name);

// Writes the about, help and donate source pages that come with the program into the page
// folder (created when missing). A file already there, edited or not, is never replaced.
// Failures are silent.
void installLocalPages(const AppContext &context);

class LocalPages
{
public:
    // The connection monitor's last known online state.
    using OnlineSource = std::function<bool()>;

    // script is the block put into the head of every local page (it keeps the browser's context
    // menu away). All references must outlive the object.
    LocalPages(const AppContext &context, const Options &options, PageView &pageView,
               TitlePanelView &titlePanel, QString script, OnlineSource isOnline);

    // Shows the page of the number (see localPageName) with the banner above it. The filled page
    // is written as "rss_" + name + ".htm" into the page folder and the view navigates to it;
    // loaded runs once the view has loaded it. Without a source page the same file carries the
    // missing-page text instead.
    void SHOW_Local_Page(int pageNumber, PageView::Continuation loaded = {});
    // At start-up: the online about page (without waiting, the view's tag "INIT" while it
    // loads) when the computer is online or "Ignore Net Status" is exactly 1; the local about
    // page otherwise.
    void SHOW_Start_Page();
    void SHOW_Maker_Banner();

    // Asked by the start page: while it answers true (no subscription yet), the start page is
    // the local about page with one line on how to add a feed and have it updated, in place of
    // the online page a new user would otherwise see without a word on either.
    void setNothingSubscribed(std::function<bool()> nothingSubscribed)
    {
        m_nothingSubscribed = std::move(nothingSubscribed);
    }

private:
    void showLocalPage(int pageNumber, const QString &firstLine, PageView::Continuation loaded);

    const AppContext &m_context;
    const Options &m_options;
    PageView &m_pageView;
    TitlePanelView &m_titlePanel;
    QString m_script;
    OnlineSource m_isOnline;
    std::function<bool()> m_nothingSubscribed;
};

// The line the start page opens with while nothing is subscribed.
QString startHintLine();

} // namespace brindle
