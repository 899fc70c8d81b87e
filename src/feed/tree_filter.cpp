/*
 * Filters the news tree by a typed text. apply folds the text and tests the titles of third-level
 * nodes only, the items under subscriptions under groups, keeping the matches in tree order.
 * rebuild then groups those matches into the groups and subscriptions to show. A view reads the
 * result through childCount, child and row, which all go through shownChildren. Folding uses a
 * table built once for code points below U+0250 and full decomposition beyond it. A text
 * containing the previous one re-tests only the previous matches until treeChanged resets that.
 */
#include "feed/tree_filter.h"

#include "feed/news_tree.h"
#include "feed/text_decoding.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace brindle {

namespace {

bool isAscii(QStringView text)
{
    // Tests UTF-16 code units, so a surrogate pair counts as non-ASCII; an empty text counts as
    // ASCII.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Most titles are plain ASCII: they are compared without folding, the needle being folded.
bool titleMatches(const QString &title, const QString &needle)
{
    // Markup and references are resolved first, so "caf&#233;" is tested as "café". On an ASCII
    // text, a case-insensitive contains matches the lower-case needle without folding the title.
    const QString text = plainDisplayText(title);
    if (isAscii(text))
        return text.contains(needle, Qt::CaseInsensitive);
    return foldForMatching(text).contains(needle);
}

// The letters of the Latin blocks folded by a table made once: folding by normalisation costs a
// hundred times more, and titles in Western languages hardly leave these blocks.
constexpr char16_t kTableEnd = 0x250;

QChar foldedSlowly(QChar c)
{
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    // Keeps the first character of the decomposition, case-folded: 'É' (U+00C9) decomposes to 'E'
    // and U+0301, and so becomes 'e'. A character with no decomposition is only case-folded.
    return decomposed.isEmpty() ? c : decomposed.at(0).toCaseFolded();
}

const std::array<char16_t, kTableEnd> &latinFolds()
{
    // Built on the first call only; a function-local static is initialised once, even when threads
    // race.
    static const std::array<char16_t, kTableEnd> table = [] {
        std::array<char16_t, kTableEnd> folds{};
        for (char16_t c = 0; c < kTableEnd; ++c)
            folds[c] = foldedSlowly(QChar(c)).unicode();
        return folds;
    }();
    return table;
}

// A title of one byte a character without markup or references is shown as it is kept: it is
// searched where it lies, or folded by the table straight from it, with no QString made.
bool titleMatches(const NewsNode *item, const QString &needle)
{
    const CompactText &title = item->compactText();
    if (!title.isNarrow())
        return titleMatches(item->text(), needle);
    const QLatin1String text = title.latin1();
    bool ascii = true;
    // '<' or '&' may start markup or a reference, which plainDisplayText would change, so such a
    // title takes the QString path.
    for (const char c : text) {
        if (c == '<' || c == '&')
            return titleMatches(item->text(), needle);
        ascii = ascii && uchar(c) < 0x80;
    }
    if (ascii)
        return text.contains(needle, Qt::CaseInsensitive);
    // Bytes 0x80 to 0xFF are the Latin-1 code points, all below kTableEnd, so each byte indexes
    // the table directly: "Café" becomes "cafe".
    const auto &folds = latinFolds();
    // Titles of up to 256 characters are folded on the stack.
    QVarLengthArray<char16_t, 256> folded(text.size());
    std::transform(text.begin(), text.end(), folded.begin(),
                   [&folds](char c) { return folds[uchar(c)]; });
    return QStringView(folded.data(), folded.size()).contains(needle);
}

} // namespace

QString foldForMatching(const QString &text)
{
    if (isAscii(text))
        return text.toLower();
    const auto &folds = latinFolds();
    // Inside the table each code unit maps to exactly one, so the folded text keeps the original
    // length.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < kTableEnd; })) {
        QString folded(text.size(), Qt::Uninitialized);
        std::transform(text.begin(), text.end(), folded.begin(),
                       [&folds](QChar c) { return QChar(folds[c.unicode()]); });
        return folded;
    }
    // Beyond the table: decompose, drop every combining mark, then case-fold what is left.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!c.isMark())
            folded += c;
    }
    return folded.toCaseFolded();
}

void TreeFilter::clear()
{
    m_needle.clear();
    m_narrowable = false;
    m_matches.clear();
    m_roots.clear();
    m_children.clear();
}

void TreeFilter::apply(const NewsTree &tree, const QString &text)
{
    const QString needle = foldForMatching(text);
    // A text can fold to nothing even when it is not empty. For example, a lone U+0301 is a mark
    // and is dropped.
    if (needle.isEmpty()) {
        clear();
        return;
    }
    // What the longer text finds, the shorter one found too.
    const bool narrowing = m_narrowable && !m_needle.isEmpty() && needle.contains(m_needle);
    m_needle = needle;
    if (narrowing) {
        // remove_if keeps the survivors in their order, so m_matches stays in tree order.
        const auto gone = std::remove_if(m_matches.begin(), m_matches.end(), [&](NewsNode *item) {
            return !titleMatches(item, needle);
        });
        m_matches.erase(gone, m_matches.end());
    } else {
        m_matches.clear();
        // Groups and subscriptions are never tested themselves; they are shown only through their
        // items. The nested loops visit items in tree order.
        for (int g = 0; g < tree.rootCount(); ++g) {
            const NewsNode *group = tree.root(g);
            for (int s = 0; s < group->childCount(); ++s) {
                const NewsNode *subscription = group->child(s);
                for (int i = 0; i < subscription->childCount(); ++i) {
                    NewsNode *item = subscription->child(i);
                    if (titleMatches(item, needle))
                        m_matches.push_back(item);
                }
            }
        }
    }
    m_narrowable = true;
    rebuild();
}

void TreeFilter::rebuild()
{
    m_roots.clear();
    m_children.clear();
    const NewsNode *lastSubscription = nullptr;
    std::vector<NewsNode *> *items = nullptr;
    // Because m_matches is in tree order, the items of one subscription are consecutive, and so
    // are the subscriptions of one group. Comparing with the last one seen is therefore enough to
    // start a new entry.
    for (NewsNode *item : m_matches) {
        NewsNode *subscription = item->parent();
        if (subscription != lastSubscription) {
            NewsNode *group = subscription->parent();
            if (m_roots.empty() || m_roots.back() != group)
                m_roots.push_back(group);
            m_children[group].push_back(subscription);
            // Taken after the group's entry is made and used only until the next insertion,
            // because inserting into a QHash may move its values.
            items = &m_children[subscription];
            lastSubscription = subscription;
        }
        items->push_back(item);
    }
}

const std::vector<NewsNode *> *TreeFilter::shownChildren(const NewsNode *parent) const
{
    // Null asks for the root level. A node with no entry, such as an item or a hidden node, gives
    // null.
    if (!parent)
        return &m_roots;
    const auto found = m_children.constFind(parent);
    return found == m_children.cend() ? nullptr : &found.value();
}

int TreeFilter::childCount(const NewsNode *parent) const
{
    const std::vector<NewsNode *> *children = shownChildren(parent);
    return children ? int(children->size()) : 0;
}

NewsNode *TreeFilter::child(const NewsNode *parent, int row) const
{
    const std::vector<NewsNode *> *children = shownChildren(parent);
    if (!children || row < 0 || row >= int(children->size()))
        return nullptr;
    return (*children)[std::size_t(row)];
}

int TreeFilter::row(const NewsNode *node) const
{
    if (!node)
        return -1;
    const std::vector<NewsNode *> *siblings = shownChildren(node->parent());
    if (!siblings)
        return -1;
    // Shown siblings keep the tree's order.
    const auto at =
        std::lower_bound(siblings->begin(), siblings->end(), node->row(),
                         [](const NewsNode *sibling, int row) { return sibling->row() < row; });
    // The search relies on shown siblings being sorted by tree row. Example: siblings with tree
    // rows 2, 5 and 9 and a node of row 5 give index 1. A hidden node of row 6 lands on the row-9
    // node, which is not it, so the result is -1.
    return at != siblings->end() && *at == node ? int(at - siblings->begin()) : -1;
}

} // namespace brindle
