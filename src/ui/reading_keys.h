#pragma once

#include <functional>

class QWidget;

namespace brindle {

// What the reading keys of the news tree do; the main window fills them in.
struct ReadingCommands
{
    std::function<void()> deleteSelected;       // Delete
    std::function<void()> updateSelected;       // F5
    std::function<void()> updateAll;            // Shift+F5
    std::function<void()> selectNextUnread;     // Space, N, Shift+N
    std::function<void()> markSubscriptionRead; // Ctrl+M
    std::function<void()> addSubscription;      // Insert
    std::function<void()> goBack;               // Alt+Left: the page view's, not the tree's
    std::function<void()> goForward;            // Alt+Right
};

// Gives the tree its reading keys. They act while the tree has the focus; a click does what it
// did before.
void installReadingKeys(QWidget *tree, const ReadingCommands &commands);

} // namespace brindle
