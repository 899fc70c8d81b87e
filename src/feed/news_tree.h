#pragma once

#include "core/compact_text.h"

#include <QCollator>
#include <QHash>
#include <QString>

#include <memory>
#include <unordered_set>
#include <vector>

namespace brindle {

class NewsTree;

// A node of the news tree: a group at the root, a subscription under its group, an item under
// its subscription. A tree holds hundreds of thousands of items, so an item node is kept small:
// its title in compact form, its tag and image key shared with the items that look the same.
class NewsNode
{
public:
    enum class Kind : quint8
    {
        Group,
        Subscription,
        Item
    };

    ~NewsNode();
    NewsNode(const NewsNode &) = delete;
    NewsNode &operator=(const NewsNode &) = delete;

    Kind kind() const { return m_kind; }
    // The group's or subscription's identifier; for an item the subscription's identifier
    // followed by the item number (display only: items are found by subscription and number).
    QString key() const;
    NewsNode *parent() const { return m_parent; }
    int number() const { return m_number; } // item number, 0 for other nodes
    // Made from the compact form on each call; hasText and compactText read it without a copy.
    QString text() const { return m_text.toString(); }
    bool hasText(QStringView text) const { return m_text == text; }
    const CompactText &compactText() const { return m_text; }
    const QString &tag() const { return m_look->tag; }
    const QString &imageKey() const { return m_look->imageKey; }
    bool isBold() const { return m_bold; }
    qint32 background() const { return m_background; } // red + 256 * green + 65536 * blue
    bool isExpanded() const { return m_expanded; }

    int childCount() const
    {
        const Branch *own = branch();
        return own ? int(own->children.size()) : 0;
    }
    NewsNode *child(int row) const { return branch()->children[std::size_t(row)].get(); }
    int row() const { return m_row; } // position among its parent's children (or the roots)

private:
    friend class NewsTree;

    // The tag and image key: an item's is one the tree keeps for every item that has the same
    // two, a group's or subscription's lies in its Branch.
    struct Look
    {
        QString tag;
        QString imageKey;
        bool operator==(const Look &other) const
        {
            return tag == other.tag && imageKey == other.imageKey;
        }
    };
    // What only groups and subscriptions have.
    struct Branch : Look
    {
        QString key;
        std::vector<std::unique_ptr<NewsNode>> children;
    };

    NewsNode(Kind kind, const Look *look) : m_look(look), m_kind(kind) {}
    Branch *branch() const
    {
        return m_kind == Kind::Item ? nullptr : static_cast<Branch *>(const_cast<Look *>(m_look));
    }

    NewsNode *m_parent = nullptr;
    // Owned (a Branch) unless the node is an item.
    const Look *m_look;
    CompactText m_text;
    int m_number = 0;
    int m_row = 0;
    qint32 m_background = 0xFFFFFF;
    Kind m_kind;
    bool m_bold = false;
    bool m_expanded = false;
    bool m_sortChildren = false;
};

// Told about every change of the tree, so that a view can follow it. parent is null for the
// root level.
class NewsTreeListener
{
public:
    virtual ~NewsTreeListener() = default;
    virtual void nodesAboutToBeInserted(NewsNode *parent, int first, int last) = 0;
    virtual void nodesInserted() = 0;
    virtual void nodesAboutToBeRemoved(NewsNode *parent, int first, int last) = 0;
    virtual void nodesRemoved() = 0;
    virtual void nodeAboutToBeMoved(NewsNode *parent, int from, int to) = 0;
    virtual void nodeMoved() = 0;
    virtual void nodeChanged(NewsNode *node) = 0;
    virtual void childrenAboutToBeSorted(NewsNode *parent) = 0;
    virtual void childrenSorted(NewsNode *parent) = 0;
    virtual void treeAboutToBeReset() = 0;
    virtual void treeReset() = 0;
    virtual void selectionChanged(NewsNode *node) = 0;
};

// The tree of groups, subscriptions and items, and the in-memory state of every cached item.
// Children of a node that sorts them, and the roots while root sorting is on, stay ordered by
// text; all others stay in the order of addition.
class NewsTree
{
public:
    NewsTree();
    ~NewsTree();
    NewsTree(const NewsTree &) = delete;
    NewsTree &operator=(const NewsTree &) = delete;

    void setListener(NewsTreeListener *listener) { m_listener = listener; }

    bool isEmpty() const { return m_roots.empty(); }
    int rootCount() const { return int(m_roots.size()); }
    NewsNode *root(int row) const { return m_roots[std::size_t(row)].get(); }
    int childCount(const NewsNode *parent) const;
    NewsNode *child(const NewsNode *parent, int row) const;

    NewsNode *addGroup(const QString &groupId, const QString &text, const QString &tag,
                       const QString &imageKey);
    NewsNode *addSubscription(NewsNode *group, const QString &siteId, const QString &text,
                              const QString &tag, const QString &imageKey);
    NewsNode *addItem(NewsNode *subscription, int number, const QString &text, const QString &tag,
                      const QString &imageKey, bool bold);
    // An item node for swapItems, made beforehand (a merge makes many thousands).
    std::unique_ptr<NewsNode> makeItem(int number, const QString &text, const QString &tag,
                                       const QString &imageKey, bool bold);
    std::unique_ptr<NewsNode> makeItem(int number, CompactText &&text, const QString &tag,
                                       const QString &imageKey, bool bold);
    // Puts these items in place of every item of the subscription, in order; the listener hears
    // of one removal and one insertion. The old items are handed back, for the caller to free
    // when it suits (freeing a hundred thousand takes a while).
    std::vector<std::unique_ptr<NewsNode>> swapItems(NewsNode *subscription,
                                                     std::vector<std::unique_ptr<NewsNode>> items);
    // Removes the node with all its descendants.
    void remove(NewsNode *node);
    // Removes every child of the node (a root when null) at once.
    void removeChildren(NewsNode *parent);
    void clear();
    // Between these the listener hears nothing node by node; it is told of one reset instead.
    // Building a tree of many thousand nodes costs a view far less that way.
    void beginRebuild();
    void endRebuild();

    NewsNode *group(const QString &groupId) const;
    NewsNode *subscription(const QString &siteId) const;
    NewsNode *item(const QString &siteId, int number) const;

    void setText(NewsNode *node, const QString &text);
    void setTag(NewsNode *node, const QString &tag);
    void setImageKey(NewsNode *node, const QString &imageKey);
    void setBold(NewsNode *node, bool bold);
    void setBackground(NewsNode *node, qint32 colour);
    void setExpanded(NewsNode *node, bool expanded);
    void setSortChildren(NewsNode *node, bool sorted);
    void setSortRoots(bool sorted);

    NewsNode *selected() const { return m_selected; }
    void setSelected(NewsNode *node);

private:
    using Children = std::vector<std::unique_ptr<NewsNode>>;

    Children &childrenOf(NewsNode *parent);
    // Removes every child of the node (a root when null) at once and hands them over.
    Children takeChildren(NewsNode *parent);
    bool sorts(const NewsNode *parent) const;
    NewsNode *insert(NewsNode *parent, std::unique_ptr<NewsNode> node);
    static std::unique_ptr<NewsNode> makeBranch(NewsNode::Kind kind, const QString &key,
                                                const QString &text, const QString &tag,
                                                const QString &imageKey);
    // The look items with this tag and image key share.
    const NewsNode::Look *sharedLook(const QString &tag, const QString &imageKey);
    int sortedRow(const Children &children, const QString &text, const NewsNode *skip) const;
    void sortChildren(NewsNode *parent);
    void renumber(Children &children, std::size_t from);
    void forget(NewsNode *node);
    void changed(NewsNode *node);
    void setLook(NewsNode *node, const QString &tag, const QString &imageKey);
    // Sets one of the node's shown values and reports the node when the value is new.
    template <typename T>
    void assign(NewsNode *node, T NewsNode::*field, const T &value)
    {
        if (node->*field != value) {
            node->*field = value;
            changed(node);
        }
    }

    Children m_roots;
    bool m_sortRoots = false;
    QHash<QString, NewsNode *> m_groups;
    QHash<QString, NewsNode *> m_subscriptions;
    struct LookHash
    {
        std::size_t operator()(const NewsNode::Look &look) const
        {
            return qHashMulti(0, look.tag, look.imageKey);
        }
    };
    // Kept through clear(): an item handed back by swapItems may outlive the tree's nodes, and
    // items bring only a few distinct looks.
    std::unordered_set<NewsNode::Look, LookHash> m_looks;
    const NewsNode::Look *m_lastLook = nullptr;
    NewsNode *m_selected = nullptr;
    NewsTreeListener *notified() const { return m_rebuilding > 0 ? nullptr : m_listener; }

    NewsTreeListener *m_listener = nullptr;
    int m_rebuilding = 0;
    QCollator m_collator;
};

} // namespace brindle
