#pragma once

#include <QString>
#include <QtGlobal>

namespace brindle {

// What the strip above the page view shows, computed by the pages and drawn by the window.
struct TitlePanelContent
{
    // Layout in pixels: the logo 2 px from the panel's left edge and centred vertically; the
    // title 4 px right of the logo; the link line 6 px below the title; title and link line
    // together centred on the logo; the link right after its caption on the same line.
    static constexpr int logoLeft = 2;
    static constexpr int titleGap = 4;
    static constexpr int lineGap = 6;

    // The maker's banner instead of logo, title and link (while a local page is shown).
    bool showBanner = false;
    // The logo picture file; empty for the built-in default logo.
    QString logoFile;
    QString logoTag; // the SiteId
    // No logo at all, not even the default one (a custom display that brings none).
    bool hideLogo = false;
    // Colours as red + 256 * green + 65536 * blue.
    qint32 backgroundColour = 0xFFFFFF; // panel and logo
    qint32 titleColour = 0;
    qint32 captionColour = 0;     // the caption before the link
    qint32 linkColour = 0xFF0000; // blue
    qint32 linkHoverColour = 0xFF9832;
    QString title;
    QString linkCaption; // "Link: " or "GUID: "
    QString link;
    QString linkTag; // the SiteId, used when the link is clicked
};

// The window side that draws it.
class TitlePanelView
{
public:
    virtual ~TitlePanelView() = default;
    virtual void showTitlePanel(const TitlePanelContent &content) = 0;
};

} // namespace brindle
