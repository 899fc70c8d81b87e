/*
 * Exports and imports a data home's subscriptions as OPML. Export builds the document from a
 * SubscriptionStore over the opened store and writes it to standard output or to a named file.
 * Import reads and checks the file before it touches the data home. It then hands the file's data
 * to importOpml with a callback that prints each added or skipped outline as it happens, while a
 * store-failure printer reports writes the store could not keep.
 */
#include "cli/cli_commands.h"
#include "cli/cli_data_home.h"
#include "core/subscription_store.h"
#include "extras/opml_export.h"
#include "extras/opml_import.h"
#include "feed/feed_address.h"

#include <QSaveFile>

namespace brindle::cli {
using namespace Qt::StringLiterals;

CommandResult runExportOpml(const QString &dataHome, const QStringList &arguments)
{
    // An empty argument is refused rather than taken as a file name; with no argument the document
    // goes to standard output.
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments.first().isEmpty()))
        return failure(u"export-opml takes at most one file name"_s);
    const OpenedDataHome home = openDataHome(dataHome);
    if (!home.error.isEmpty())
        return failure(home.error);
    const QByteArray document = exportOpml(SubscriptionStore(*home.store, home.context));

    CommandResult result;
    if (arguments.isEmpty()) {
        result.out = document;
        return result;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(arguments.first());
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
        !file.commit())
        return failure(u"cannot write "_s + arguments.first() + u": "_s + file.errorString());
    return result;
}

CommandResult runImportOpml(const QString &dataHome, const QStringList &arguments,
                            const std::function<void(OutputStream, const QByteArray &)> &write)
{
    if (arguments.size() != 1 || arguments.first().isEmpty())
        return failure(u"import-opml needs one OPML file"_s);
    // The file is read and judged before the data home is opened, so a bad file gives status 2
    // without opening the store.
    const OpmlFile file = readOpmlFile(arguments.first());
    if (!file.opened)
        return failure(u"cannot read "_s + arguments.first() + u": "_s + file.reason);
    // The file opened, but a non-empty reason means its content was refused.
    if (!file.reason.isEmpty())
        return failure(arguments.first() + u": "_s + file.reason + u"; nothing imported"_s);
    const OpenedDataHome home = openDataHome(dataHome);
    if (!home.error.isEmpty())
        return failure(home.error);

    const StoreFailurePrinter storeFailures(
        *home.store, [&write](const QByteArray &line) { write(OutputStream::Error, line); });
    SubscriptionStore subscriptions(*home.store, home.context);
    // Addresses are printed without their password; a skipped outline that has no address is named
    // by its title instead.
    const auto print = [&write](const OpmlImportEvent &event) {
        if (event.added) {
            write(OutputStream::Standard, (u"added "_s + event.siteId + u' ' +
                                           addressWithoutPassword(event.address) + u'\n')
                                              .toUtf8());
            return;
        }
        const QString outline = event.address.isEmpty()
                                    ? u"outline \""_s + oneLine(event.title) + u'"'
                                    : oneLine(addressWithoutPassword(event.address));
        write(OutputStream::Error,
              (u"skipped "_s + outline + u": "_s + event.reason + u'\n').toUtf8());
    };
    const OpmlImportReport report =
        importOpml(subscriptions, file.data, QDateTime::currentDateTime(), print);
    // An error in the report refuses the import with status 2.
    if (!report.error.isEmpty())
        return failure(arguments.first() + u": "_s + report.error + u"; nothing imported"_s);

    CommandResult result;
    // storeFailed is checked before the summary, so a failed import prints no counts.
    if (report.storeFailed) {
        // The store's line said why; nothing was added.
        result.status = 1;
        result.error = u"nothing imported from "_s + arguments.first();
        return result;
    }
    // For example, 3 added, 1 new group and 2 skipped give "imported 3 subscriptions, 1 new
    // groups, 2 skipped".
    result.out = u"imported %1 subscriptions, %2 new groups, %3 skipped\n"_s.arg(report.added)
                     .arg(report.newGroupIds.size())
                     .arg(report.skipped)
                     .toUtf8();
    return result;
}

} // namespace brindle::cli
