/*
 * Reads and saves one subscription's settings for its properties dialog, using the subscription
 * store reached through a NewsTreeController. Free helpers supply the option key names, cycle a
 * three-state box, caption and clean the interval text, and build the text whose change enables
 * Apply. SubscriptionProperties records the subscription's group when it is constructed.
 * Read_Settings fills a SubscriptionEdits from the stored values. Save_Settings writes those
 * values back, then updates the tree node's tag and image, moves the subscription or rewrites its
 * group, refreshes the title and resets the countdown.
 */
#include "feed/subscription_properties.h"

#include "core/number_helpers.h"
#include "core/text_helpers.h"
#include "feed/icon_check.h"
#include "feed/news_tree_controller.h"

namespace brindle {

namespace {

// Store keys for the site values that are not among the four option names.
const QString kGroup = QStringLiteral("Group");
const QString kIcon = QStringLiteral("Icon");
const QString kUserTitle = QStringLiteral("USER Title");
const QString kMinutes = QStringLiteral("Check Interval Minutes");

} // namespace

QString subscriptionOptionName(int index)
{
    // Indexed without a check, so index must lie in 0..subscriptionOptionCount-1.
    static const char16_t *const names[subscriptionOptionCount] = {
        u"External Browser", u"Auto Display", u"Check Interval Enabled", u"Daily CC Check"};
    return QString::fromUtf16(names[index]);
}

int nextOptionState(int state)
{
    switch (state) {
    case 2:
        return 1;
    case 1:
        return 0;
    default:
        return 2;
    }
}

QString intervalCaption(int state, qint32 minutes)
{
    const QString every = IntervalText(minutes, InBrackets::No, ShowDisabled::Yes);
    switch (state) {
    case 2:
        // State 2 with a default below one minute gets the disabled wording instead of an
        // interval.
        return minutes < 1 ? QStringLiteral("Default - Auto update disabled")
                           : QStringLiteral("Default - Auto update news every ") + every;
    case 1:
        return QStringLiteral("User Defined - Auto update news every ") + every;
    default:
        return QStringLiteral("Disabled - Manual update required");
    }
}

CleanedInterval cleanIntervalText(const QString &typed)
{
    CleanedInterval cleaned;
    for (const QChar c : typed) {
        if (c >= u'0' && c <= u'9')
            cleaned.text += c;
    }
    // Long digit runs are far above the limit: no need to read them as a number.
    const qint32 value = cleaned.text.size() > 9 ? maxIntervalMinutes + 1 : cleaned.text.toInt();
    // Example: "ab2000" keeps the digits "2000", which is over 1440, so the text becomes "1440".
    // An empty text reads as 0 and becomes "0". "0050" is in range and stays as typed.
    if (value < 1 || value > maxIntervalMinutes)
        cleaned.text = QString::number(Clamp(value, 0, maxIntervalMinutes));
    // Removed characters and clamping both count as a change.
    cleaned.changed = cleaned.text != typed;
    return cleaned;
}

qint32 intervalMinutes(const QString &text)
{
    return cleanIntervalText(text).text.toInt();
}

QString Cfg_List(const OptionStates &states, const QString &displayName,
                 const QString &intervalText, const QString &groupName, const QString &iconPath)
{
    QString text;
    // Each state is appended as its decimal text, so states {2,1,0,2} give "2102".
    for (const int state : states)
        text += QString::number(state);
    // The parts are joined with no separator.
    return text + displayName + intervalText + groupName + iconPath;
}

// The group is read once here, and Save_Settings compares the chosen group against it.
SubscriptionProperties::SubscriptionProperties(NewsTreeController &news, const QString &siteId)
    : m_news(news), m_siteId(siteId), m_groupAtLoad(siteValue(kGroup).toText())
{}

StoreValue SubscriptionProperties::siteValue(const QString &name) const
{
    return m_news.subscriptions().siteValue(m_siteId, name);
}

SubscriptionEdits SubscriptionProperties::Read_Settings() const
{
    SubscriptionEdits edits;
    for (int i = 0; i < subscriptionOptionCount; ++i)
        edits.states[std::size_t(i)] = siteValue(subscriptionOptionName(i)).toNumber();
    // The minutes follow the stored state of the interval option.
    edits.intervalMinutes = storedMinutes(edits.states[intervalOptionIndex]);
    edits.userTitle = siteValue(kUserTitle).toText();
    edits.iconPath = siteValue(kIcon).toText();
    // Starts as the group at load, so an unchanged dialog keeps the subscription where it is.
    edits.groupId = m_groupAtLoad;
    return edits;
}

qint32 SubscriptionProperties::storedMinutes(int state) const
{
    switch (state) {
    case 2:
        return m_news.options().defaultCheckIntervalMinutes();
    case 1:
        return Clamp(siteValue(kMinutes).toNumber(), 0, maxIntervalMinutes);
    default:
        return 0;
    }
}

QList<GroupChoice> SubscriptionProperties::groupChoices() const
{
    return listGroupChoices(m_news.subscriptions(), m_news.hooks().images);
}

QString SubscriptionProperties::iconBrowseFolder(const QString &iconPath) const
{
    return iconPath.isEmpty() ? m_news.context().systemFolder + QStringLiteral("Subscription Icons")
                              : iconPath;
}

void SubscriptionProperties::Save_Settings(const SubscriptionEdits &edits)
{
    SubscriptionStore &subscriptions = m_news.subscriptions();
    NewsTree &tree = m_news.tree();
    // Options 0..2 are written first, then the minutes when the interval option is on (1), then
    // option 3.
    for (int i = 0; i < intervalOptionIndex + 1; ++i)
        subscriptions.setSiteNumber(m_siteId, subscriptionOptionName(i),
                                    edits.states[std::size_t(i)]);
    // In the other states, any stored minutes are left as they were.
    if (edits.states[intervalOptionIndex] == 1)
        subscriptions.setSiteNumber(m_siteId, kMinutes, edits.intervalMinutes);
    subscriptions.setSiteNumber(m_siteId, subscriptionOptionName(3), edits.states[3]);
    // The user title is written only when it differs from the stored one.
    if (edits.userTitle != siteValue(kUserTitle).toText())
        subscriptions.setSiteText(m_siteId, kUserTitle, edits.userTitle);

    NewsNode *node = tree.subscription(m_siteId);
    if (node) {
        // An empty user title falls back to the channel's own title.
        tree.setTag(node, edits.userTitle.isEmpty()
                              ? siteValue(QStringLiteral("CHANNEL Title")).toText()
                              : siteValue(kUserTitle).toText());
    }

    QString image = QStringLiteral("site");
    // An empty or invalid path clears the stored icon, and the node shows the "site" image.
    if (!edits.iconPath.isEmpty() && Is_Valid_Icon(edits.iconPath)) {
        subscriptions.setSiteText(m_siteId, kIcon, edits.iconPath);
        image = m_siteId;
        if (ImageRegistry *images = m_news.hooks().images) {
            images->replaceImage(m_siteId, edits.iconPath);
            // A valid icon whose pictures the toolkit cannot decode keeps the standard image.
            if (!images->hasImage(m_siteId))
                image = QStringLiteral("site");
        }
    } else {
        subscriptions.setSiteText(m_siteId, kIcon, QString());
    }
    if (node)
        tree.setImageKey(node, image);

    // A move happens only for a chosen group that differs from the load group; otherwise the load
    // group is written back.
    if (!edits.groupId.isEmpty() && edits.groupId != m_groupAtLoad)
        m_news.MOVE_Site_To_Group(m_siteId, edits.groupId);
    else
        subscriptions.setSiteText(m_siteId, kGroup, m_groupAtLoad);

    // This runs after every write so the title and countdown reflect the new values.
    m_news.UPDATE_Site_Title(m_siteId, false, true);
    subscriptions.ResetCountdown(m_siteId, true);
}

} // namespace brindle
