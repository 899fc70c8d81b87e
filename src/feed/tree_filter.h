#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace brindle {

class NewsNode;
class NewsTree;

// Text as the filter compares it: lower case, accents dropped (decomposed, combining marks
// removed), so that "Cafe" finds "Café".
QString foldForMatching(const QString &text);

// The part of the news tree that a filter text leaves shown: every item whose title contains
// the text (case and accents aside), with its subscription and group, in tree order. It keeps
// only pointers to the shown nodes, so it holds as long as the tree does not change.
//
// A text that extends the one before only narrows: then only the items shown before are
// tested again, which keeps typing fast on a tree of a hundred thousand items.
class TreeFilter
{
public:
    // An empty text shows nothing and ends the filter.
    void apply(const NewsTree &tree, const QString &text);
    void clear();
    // The tree changed: the next apply tests every item again.
    void treeChanged() { m_narrowable = false; }

    bool isActive() const { return !m_needle.isEmpty(); }
    int matchCount() const { return int(m_matches.size()); }
    // The shown children of a node (of the root level when null), and a shown node's row among
    // them (-1 when it is not shown).
    int childCount(const NewsNode *parent) const;
    NewsNode *child(const NewsNode *parent, int row) const;
    int row(const NewsNode *node) const;
    // The first matching item in tree order, null when none matches.
    NewsNode *firstItem() const { return m_matches.empty() ? nullptr : m_matches.front(); }

private:
    void rebuild();

    const std::vector<NewsNode *> *shownChildren(const NewsNode *parent) const;

    QString m_needle; // folded
    bool m_narrowable = false;
    std::vector<NewsNode *> m_matches; // in tree order
    std::vector<NewsNode *> m_roots;
    // Shown children in tree order, so a node's row is found by its row in the tree.
    QHash<const NewsNode *, std::vector<NewsNode *>> m_children;
};

} // namespace brindle
