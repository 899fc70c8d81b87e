#pragma once

#include "core/store_value.h"
#include "feed/group_choices.h"

#include <QList>
#include <QString>

#include <array>

namespace brindle {

class NewsTreeController;

// The subscription's three-state options in the order of the properties dialog's boxes: 0 off,
// 1 on, 2 use the program's default.
constexpr int subscriptionOptionCount = 4;
using OptionStates = std::array<int, subscriptionOptionCount>;
// The box of "Check Interval Enabled", whose state also decides the interval shown.
constexpr int intervalOptionIndex = 2;
constexpr qint32 maxIntervalMinutes = 1440;

// "External Browser", "Auto Display", "Check Interval Enabled", "Daily CC Check".
QString subscriptionOptionName(int index);

// A click on an option box: default (2) becomes on (1), on becomes off (0), and off or anything
// else becomes default again.
int nextOptionState(int state);

// The caption of the interval option's box for its state and the minutes in the interval box.
QString intervalCaption(int state, qint32 minutes);

// The interval box's text after a change: every character that is not a decimal digit removed,
// then, unless the value lies in 1..1440, the value held to 0..1440 ("" gives "0"). changed is
// set when the result differs from the text typed.
struct CleanedInterval
{
    QString text;
    bool changed = false;
};
CleanedInterval cleanIntervalText(const QString &typed);
// The minutes of a cleaned text.
qint32 intervalMinutes(const QString &text);

// The text whose change enables Apply: the states, the display name, the interval text, the
// name of the chosen group and the icon path, in this order.
QString Cfg_List(const OptionStates &states, const QString &displayName,
                 const QString &intervalText, const QString &groupName, const QString &iconPath);

// What the dialog holds when Apply saves it.
struct SubscriptionEdits
{
    OptionStates states{{2, 2, 2, 2}};
    qint32 intervalMinutes = 0; // stored only while the interval option is on (1)
    QString userTitle;
    QString iconPath;
    QString groupId; // "" when no group is chosen: the subscription stays where it is
};

// One subscription's properties as the properties dialog reads and saves them.
class SubscriptionProperties
{
public:
    // Remembers the subscription's group at this moment.
    SubscriptionProperties(NewsTreeController &news, const QString &siteId);

    const QString &siteId() const { return m_siteId; }
    const QString &groupAtLoad() const { return m_groupAtLoad; }
    StoreValue siteValue(const QString &name) const;

    // The stored states, display name, icon path and group; the minutes those of the stored
    // interval state.
    SubscriptionEdits Read_Settings() const;
    // The minutes the interval box shows in a state, read from the store now: the program's
    // default for 2, the subscription's own minutes for 1, 0 for off.
    qint32 storedMinutes(int state) const;
    QList<GroupChoice> groupChoices() const;
    // Where Browse starts: the current icon when there is one, else "Subscription Icons".
    QString iconBrowseFolder(const QString &iconPath) const;

    // Writes the values, moves the subscription when its group changed, and brings its node's
    // title, icon and countdown up to date.
    void Save_Settings(const SubscriptionEdits &edits);

private:
    NewsTreeController &m_news;
    QString m_siteId;
    QString m_groupAtLoad;
};

} // namespace brindle
