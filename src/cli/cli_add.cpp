/*
 * Subscribes from the command line by driving the add dialog's session without a window. The
 * arguments are parsed into a group and a list of addresses, the data home is opened and the news
 * tree is built, and then each address is set, checked and waited on before the session adds it.
 * Message boxes the session would show, and writes the store could not keep, become lines on
 * standard error through the one writer. Both are counted, so each address can tell its own
 * failures from earlier ones.
 */
#include "cli/cli_commands.h"
#include "cli/cli_data_home.h"
#include "core/activity_log.h"
#include "download/add_site_session.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"

#include <QEventLoop>

namespace brindle::cli {
using namespace Qt::StringLiterals;

namespace {

using Writer = std::function<void(OutputStream, const QByteArray &)>;

// The dialog's message boxes become lines of standard error.
class PrintingMessages : public AddSiteMessages
{
public:
    // Keeps a reference to the writer, so the writer given must outlive this object; runAdd passes
    // its own parameter.
    explicit PrintingMessages(const Writer &write) : m_write(write) {}

    void showMessage(Icon, const QString &title, const QString &text) override
    {
        // Counted so that runAdd can tell whether a refusal of the current address already printed
        // a message.
        ++shown;
        m_write(OutputStream::Error, (oneLine(title) + u": "_s + oneLine(text) + u'\n').toUtf8());
    }

    int shown = 0;

private:
    const Writer &m_write;
};

struct AddArguments
{
    QString groupId;
    QStringList addresses;
    QString error;
};

// Options may come anywhere among the addresses, and a later --group replaces an earlier one.
// Parsing stops at the first error: for example ["a", "--group"] gives the missing-identifier
// error even though "a" was collected.
AddArguments parseArguments(const QStringList &arguments)
{
    AddArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--group") {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                parsed.error = u"--group needs a group identifier"_s;
                return parsed;
            }
            // The pre-increment consumes the identifier, so it is not read again as an address.
            parsed.groupId = arguments.at(++i);
        } else if (argument.startsWith(u"--"_s)) {
            parsed.error = u"unknown option "_s + argument;
            return parsed;
        } else {
            parsed.addresses << argument;
        }
    }
    if (parsed.addresses.isEmpty())
        parsed.error = u"add needs at least one feed address"_s;
    return parsed;
}

bool offersGroup(const AddSiteSession &session, const QString &groupId)
{
    for (const GroupChoice &choice : session.groupChoices()) {
        if (choice.groupId == groupId)
            return true;
    }
    return false;
}

// Check, then wait for the queue to run dry; the session is idle again afterwards.
void checkAndWait(AddSiteSession &session, const QString &address)
{
    // check() may finish at once with busy false; the loop is then skipped, since it would wait
    // for a stateChanged that might never come.
    session.setAddress(address);
    session.check();
    if (!session.state().busy)
        return;
    QEventLoop loop;
    QObject::connect(&session, &AddSiteSession::stateChanged, &loop,
                     [&loop](const AddSiteState &state) {
                         if (!state.busy)
                             loop.quit();
                     });
    loop.exec();
}

} // namespace

CommandResult runAdd(const QString &dataHome, const QStringList &arguments, const Writer &write)
{
    const AddArguments parsed = parseArguments(arguments);
    if (!parsed.error.isEmpty())
        return failure(parsed.error);
    const OpenedDataHome home = openDataHome(dataHome);
    if (!home.error.isEmpty())
        return failure(home.error);

    const StoreFailurePrinter storeFailures(
        *home.store, [&write](const QByteArray &line) { write(OutputStream::Error, line); });
    NewsTree tree;
    NewsTreeController news(*home.store, home.context, tree);
    news.buildTree();
    ActivityLog log;
    PrintingMessages messages(write);
    // Nobody watches this run: the next download starts as soon as the control is idle.
    AddSiteSession session(news, log, &messages, 0);

    // An explicit group must be one the session offers, unless it is the default group, which is
    // accepted without lookup.
    const QString groupId = parsed.groupId.isEmpty() ? home.context.defaultGroupId : parsed.groupId;
    if (groupId != home.context.defaultGroupId && !offersGroup(session, groupId))
        return failure(u"no group "_s + groupId);
    session.setGroupId(groupId);

    CommandResult result;
    for (const QString &address : parsed.addresses) {
        // Both counts are taken before each address, so only messages and store failures raised
        // while handling this address count against it.
        const int shownBefore = messages.shown;
        const int storeFailuresBefore = storeFailures.count();
        checkAndWait(session, address);
        const QString siteId = session.addSite();
        // A subscription the store kept is named even when its items were not: it stands.
        if (!siteId.isEmpty())
            write(OutputStream::Standard, siteId.toUtf8() + '\n');
        const bool storeFailed = storeFailures.count() > storeFailuresBefore;
        // Success needs both a SiteId and no new store failure; anything else sets status 1, and
        // the loop still goes on to the next address.
        if (!siteId.isEmpty() && !storeFailed)
            continue;
        result.status = 1;
        // A feed without a channel title is refused without a message box: say why here.
        if (siteId.isEmpty() && !storeFailed && messages.shown == shownBefore) {
            write(OutputStream::Error, (u"Not added: "_s + oneLine(session.state().address) +
                                        u" names no channel title\n"_s)
                                           .toUtf8());
        }
    }
    return result;
}

} // namespace brindle::cli
