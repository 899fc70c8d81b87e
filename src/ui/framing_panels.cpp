/*
 * Creates six white, self-filling child widgets of one parent and positions them from a
 * PaneLayout. The four panels go to the back of the sibling stack and the two strips come to the
 * front. part finds any of them by the object name given at construction.
 */
#include "ui/framing_panels.h"

#include "ui/window_layout.h"

#include <QPalette>
#include <QWidget>

namespace brindle {
namespace {

QWidget *whitePart(QWidget *parent, const QString &name)
{
    auto *part = new QWidget(parent);
    part->setObjectName(name);
    // White whatever the style's own colours: the panels frame white pages.
    QPalette palette = part->palette();
    palette.setColor(QPalette::Window, Qt::white);
    part->setPalette(palette);
    part->setAutoFillBackground(true);
    return part;
}

} // namespace

FramingPanels::FramingPanels(QWidget *parent)
    : m_tree(whitePart(parent, QStringLiteral("pnlTV"))),
      m_browser(whitePart(parent, QStringLiteral("pnlBrowse"))),
      m_title(whitePart(parent, QStringLiteral("pnlTitle"))),
      m_log(whitePart(parent, QStringLiteral("pnlLog"))),
      m_leftStrip(whitePart(parent, QStringLiteral("pbfV"))),
      m_topStrip(whitePart(parent, QStringLiteral("pbfH")))
{}

void FramingPanels::place(const PaneLayout &panes, bool logShown)
{
    m_tree->setGeometry(panes.treePanel);
    m_browser->setGeometry(panes.browserPanel);
    m_title->setGeometry(panes.titlePanel);
    m_log->setGeometry(panes.logPanel);
    m_log->setVisible(logShown);
    m_leftStrip->setGeometry(panes.browserLeftStrip);
    m_topStrip->setGeometry(panes.browserTopStrip);
    // lower sends each panel beneath all its siblings, so the controls sharing the parent stay in
    // front. Each call to place sets geometry and stacking again, so it can follow every layout
    // change.
    for (QWidget *panel : {m_tree, m_browser, m_title, m_log})
        panel->lower();
    // The strips are raised after the panels, so they end up above the page widget and cover its
    // edges.
    m_leftStrip->raise();
    m_topStrip->raise();
}

QWidget *FramingPanels::part(const QString &name) const
{
    // The six names set in the constructor are distinct, so at most one part can match.
    for (QWidget *part : {m_tree, m_browser, m_title, m_log, m_leftStrip, m_topStrip}) {
        if (part->objectName() == name)
            return part;
    }
    return nullptr;
}

} // namespace brindle
