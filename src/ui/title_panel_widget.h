#pragma once

#include "pages/title_panel.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace brindle {

// What a click on the panel's link leads to.
enum class LinkClickAction
{
    OpenInPageView, // navigate the embedded page view to the link
    OpenExternally, // hand the link to the user's default browser
    OpenMakerSite,  // the maker's address on the banner: always the default browser
    Nothing         // no address to open
};

// Decides what a click on the link does. `linkTag` is the tag the page gave the link (a
// subscription's id on an item page, "SITE" on a subscription page, "EXT" on the banner);
// `externalBrowserSetting` is the "External Browser" value of the subscription named by that tag
// with 2 already replaced by the global default (ThreeState::effective); `button` is the mouse
// button that clicked. The maker's link always leaves the program; any other opens outside when
// the setting is above 0 or the click was with the right button, in the page view otherwise.
LinkClickAction linkClickAction(const QString &linkTag, const QString &link,
                                qint32 externalBrowserSetting,
                                Qt::MouseButton button = Qt::LeftButton);

// "red + 256 * green + 65536 * blue" as a colour.
QColor colourFromValue(qint32 value);

// The strip above the page view: the subscription's logo, the bold title, the caption and the
// clickable link, or the maker's banner while a local page is shown. The children are placed by
// hand (no layout) and re-placed when the panel changes height, so the logo stays centred.
//
// Children by object name: "picTitleLogo", "lblTitle", "lblLinkTitle", "lblLink".
class TitlePanelWidget : public QWidget, public TitlePanelView
{
    Q_OBJECT
public:
    // Gap in pixels between the lines of the subscription page's three-line layout.
    static constexpr int siteLineGap = 2;
    static const QString &defaultLogoFile();
    static const QString &siteLinkTag();  // "SITE": the subscription page's three lines
    static const QString &makerLinkTag(); // "EXT": the maker's address on the banner

    explicit TitlePanelWidget(QWidget *parent = nullptr);

    void showTitlePanel(const TitlePanelContent &content) override;

    const TitlePanelContent &content() const { return m_content; }
    QLabel *logo() const { return m_logo; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *captionLabel() const { return m_caption; }
    QLabel *linkLabel() const { return m_link; }

signals:
    // The link was clicked (left or right button released over it). `link` is the shown address
    // with any NUL characters removed; the receiver decides with linkClickAction().
    void linkActivated(const QString &link, const QString &linkTag, Qt::MouseButton button);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColours();
    void setLinkColour(const QColor &colour);
    void placeChildren();
    void placeBanner();
    void placeSiteLines(int logoTop);
    void placeItemLines(int logoTop);

    TitlePanelContent m_content;
    QPixmap m_logoPicture;
    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_link = nullptr;
    Qt::MouseButton m_lastButton = Qt::NoButton;
};

} // namespace brindle
