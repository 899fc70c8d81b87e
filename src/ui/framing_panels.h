#pragma once

#include <QString>

class QWidget;

namespace brindle {

struct PaneLayout;

// The white, empty panels the main window's tree ("pnlTV"), page ("pnlBrowse"), title strip
// ("pnlTitle") and log ("pnlLog") sit in, each control 2 px inside its panel, and the two thin
// white strips ("pbfV", "pbfH") that cover the page's left and top edges.
class FramingPanels
{
public:
    // Creates the panels and the strips as children of parent, the widget the panes share.
    explicit FramingPanels(QWidget *parent);

    // Places them where the layout puts them: the panels behind every other control, the strips
    // in front of the page. The log's panel shows only with the log.
    void place(const PaneLayout &panes, bool logShown);

    // A panel or strip by its name; null for any other name.
    QWidget *part(const QString &name) const;

private:
    QWidget *m_tree;
    QWidget *m_browser;
    QWidget *m_title;
    QWidget *m_log;
    QWidget *m_leftStrip;
    QWidget *m_topStrip;
};

} // namespace brindle
