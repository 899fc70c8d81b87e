#include "feed/entity_steps.h"

#include "platform/code_page.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace brindle::entity_steps {
namespace {

qsizetype indexOf(View text, View find, std::size_t from)
{
    // Qt's search pays off on long texts; the short stretches are searched directly.
    if (text.size() < 64) {
        const std::size_t at = text.find(find, from);
        return at == View::npos ? -1 : qsizetype(at);
    }
    return QStringView(text.data(), qsizetype(text.size()))
        .indexOf(QStringView(find.data(), qsizetype(find.size())), qsizetype(from));
}

} // namespace

// The output never holds an occurrence, so the leftmost occurrence of the whole text is either
// found ahead in the input or completed by the last character appended. Each one is dropped
// and the replacement read again ahead of the rest of the input, exactly as a fresh search from
// the start would meet it. Only the characters near a replacement are looked at one by one;
// the stretches between occurrences are copied whole.
void replaceRepeatedInto(View in, View find, View replacement, std::size_t at, Text &out)
{
    const std::size_t m = find.size();
    out.clear();
    out.reserve(in.size());
    Text pending; // replacement characters still to read, the next one at the back
    std::size_t next = 0;
    while (true) {
        out.append(in.substr(next, at - next));
        next = at + m;
        pending.assign(replacement.rbegin(), replacement.rend());
        // One by one through the replacement and the m - 1 input characters after it.
        std::size_t readAlone = 0;
        while (!pending.empty() || (readAlone < m - 1 && next < in.size())) {
            char16_t ch;
            if (!pending.empty()) {
                ch = pending.back();
                pending.pop_back();
            } else {
                ch = in[next++];
                ++readAlone;
            }
            out.push_back(ch);
            if (ch == find.back() && out.size() >= m && View(out).substr(out.size() - m) == find) {
                out.resize(out.size() - m);
                pending.append(replacement.rbegin(), replacement.rend());
                readAlone = 0;
            }
        }
        // The input characters read alone may start the next occurrence: search from them,
        // and take them back out of the output when one does.
        const qsizetype found = next < in.size() ? indexOf(in, find, next - readAlone) : -1;
        if (found < 0)
            break;
        at = std::size_t(found);
        if (at < next) {
            out.resize(out.size() - (next - at));
            next = at;
        }
    }
    out.append(in.substr(next));
}

namespace {

constexpr int kFirstCode = 33;
constexpr int kLastCode = 255;
constexpr int kReferenceLength = 6; // &#ddd;

using Node = qint32; // feeds are capped far below 2^31 characters

// The text as a linked list of characters, so that each replacement is constant work.
class CharList
{
public:
    explicit CharList(View text) : m_nodes(new Entry[text.size()])
    {
        const Node n = Node(text.size());
        for (Node i = 0; i < n; ++i)
            m_nodes[i] = {text[std::size_t(i)], i + 1 < n ? i + 1 : -1, i - 1};
    }

    // Turns the reference starting at node into one character.
    void collapse(Node start, char16_t ch)
    {
        Node after = start;
        for (int r = 0; r < kReferenceLength; ++r)
            after = m_nodes[after].next;
        m_nodes[start].ch = ch;
        m_nodes[start].next = after;
        if (after >= 0)
            m_nodes[after].prev = start;
    }

    Node previous(Node node) const { return m_nodes[node].prev; }

    // The code of a reference &#ddd; starting at node, or -1.
    int referenceAt(Node node) const
    {
        int code = 0;
        for (int k = 0; k < kReferenceLength; ++k) {
            if (node < 0)
                return -1;
            const char16_t c = m_nodes[node].ch;
            const bool fits = k == 0   ? c == u'&'
                              : k == 1 ? c == u'#'
                              : k == 5 ? c == u';'
                                       : c >= u'0' && c <= u'9';
            if (!fits)
                return -1;
            if (k >= 2 && k <= 4)
                code = code * 10 + (c - u'0');
            node = m_nodes[node].next;
        }
        return (code >= kFirstCode && code <= kLastCode) ? code : -1;
    }

    void writeTo(Text &out) const
    {
        out.clear();
        for (Node node = 0; node >= 0; node = m_nodes[node].next)
            out.push_back(m_nodes[node].ch);
    }

private:
    struct Entry
    {
        char16_t ch;
        Node next;
        Node prev;
    };
    std::unique_ptr<Entry[]> m_nodes;
};

// The code of a reference &#ddd; at position i of a plain text, or -1.
int referenceIn(View text, std::size_t i)
{
    if (i + kReferenceLength > text.size() || text[i] != u'&' || text[i + 1] != u'#' ||
        text[i + 5] != u';')
        return -1;
    int code = 0;
    for (std::size_t k = 2; k <= 4; ++k) {
        const char16_t c = text[i + k];
        if (c < u'0' || c > u'9')
            return -1;
        code = code * 10 + (c - u'0');
    }
    return (code >= kFirstCode && code <= kLastCode) ? code : -1;
}

bool canFormReference(char16_t c)
{
    return c == u'&' || c == u'#' || c == u';' || (c >= u'0' && c <= u'9');
}

// Codes run upward and each runs one pass over the text, so a reference formed by a replacement
// is decoded later exactly when its code is higher than the one that formed it. References of
// any codes never overlap (only their first character is '&'), so each one found stays intact
// until its own code's turn, and the references can be worked off lowest code first (in any
// order within one code) from a heap. False when the text holds no reference.
bool decodeNumericReferencesInto(View in, Text &out)
{
    if (in.size() >= std::size_t(std::numeric_limits<Node>::max()))
        return false;
    struct Pending
    {
        int code;
        Node start;
        bool operator<(const Pending &other) const { return code > other.code; } // lowest on top
    };
    std::vector<Pending> pending;
    for (qsizetype i = indexOf(in, u"&#", 0); i >= 0; i = indexOf(in, u"&#", std::size_t(i) + 1)) {
        const int code = referenceIn(in, std::size_t(i));
        if (code >= 0)
            pending.push_back({code, Node(i)});
    }
    if (pending.empty())
        return false;

    std::make_heap(pending.begin(), pending.end());
    CharList list(in);
    while (!pending.empty()) {
        std::pop_heap(pending.begin(), pending.end());
        const auto [code, start] = pending.back();
        pending.pop_back();
        const char16_t produced = codepage::toChar(static_cast<unsigned char>(code)).unicode();
        list.collapse(start, produced);
        if (!canFormReference(produced))
            continue;
        Node candidate = start;
        for (int back = 0; back < kReferenceLength && candidate >= 0; ++back) {
            const int formed = list.referenceAt(candidate);
            if (formed > code) {
                pending.push_back({formed, candidate});
                std::push_heap(pending.begin(), pending.end());
                break;
            }
            if (formed >= 0)
                break; // formed during this pass or for a code already done: stays
            candidate = list.previous(candidate);
        }
    }
    list.writeTo(out);
    return true;
}

} // namespace

void decodeInto(View in, Text &out)
{
    static const std::array<std::pair<View, View>, 8> steps = {{
        {u"&lt;", u"<"},
        {u"&gt;", u">"},
        {u"&amp;", u"&"},
        {u"&apos;", u"'"},
        {u"&quot;", u"\""},
        {u"&pound;", u"\u00A3"},
        {u"<![CDATA[", u""},
        {u"]]>", u""},
    }};
    // Two buffers taken in turns.
    Text buffers[2];
    int current = -1; // -1: still the input
    const auto currentText = [&] { return current < 0 ? in : View(buffers[current]); };
    for (const auto &[find, replacement] : steps) {
        const qsizetype at = indexOf(currentText(), find, 0);
        if (at < 0)
            continue;
        const int target = current == 0 ? 1 : 0;
        replaceRepeatedInto(currentText(), find, replacement, std::size_t(at), buffers[target]);
        current = target;
    }
    const int target = current == 0 ? 1 : 0;
    if (decodeNumericReferencesInto(currentText(), buffers[target]))
        current = target;
    if (current < 0)
        out.assign(in);
    else
        out.swap(buffers[current]);
}

} // namespace brindle::entity_steps
