#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The commands of brindle-cli. Each takes the arguments after its name, fills out with what goes
// to standard output, error with a one-line message for standard error, and returns the exit
// status: 0 done, 1 refused (where a command defines it), 2 bad arguments, missing files or an
// unreadable store.
namespace brindle::cli {

struct CommandResult
{
    int status = 0;
    QByteArray out;
    QString error;
};

// parse [--literal] FILE: the feed file as the merge reads it after a download's intake, as one
// JSON object; with --literal, the file as it is.
CommandResult runParse(const QStringList &arguments);

// list: the news tree built from the store of the data home, as a JSON array.
CommandResult runList(const QString &dataHome, const QStringList &arguments);

// update-all: queues every subscription and then the version check, and works the queue off
// through the real download control, merge, store and package unpacker. Every activity line and
// every alert ("ALERT title: message", line breaks shown as " / ") goes to write as it happens, one
// line at a time; the line of a failed download is followed by its reason, indented by four
// blanks ("    HTTP 404 Not Found"). "--jobs N" runs up to N downloads at once (1..8; the
// "Downloads At Once" option when absent). Needs an application object; returns when the queue
// is empty and no download is in flight.
CommandResult runUpdateAll(const QString &dataHome, const QStringList &arguments,
                           const std::function<void(const QByteArray &line)> &write);

// Where a command's line goes.
enum class OutputStream
{
    Standard,
    Error
};

// add [--group GROUPID] URL...: subscribes to each address in turn as the add dialog does
// (checked, favicon and feed downloaded, items merged without alerts) under the group, by
// default the default group. Each new SiteId goes to standard output, each refusal's message
// box ("title: text", line breaks shown as " / ") to standard error, as it happens; a refusal
// makes the status 1 and the next address is still tried. A write the store cannot keep (a full
// disk) prints its line on standard error and makes the status 1; a subscription it could not
// keep is not named. Needs an application object.
CommandResult runAdd(const QString &dataHome, const QStringList &arguments,
                     const std::function<void(OutputStream stream, const QByteArray &line)> &write);

// export-opml [FILE]: every subscription as an OPML 2.0 document, grouped, written to FILE or to
// standard output.
CommandResult runExportOpml(const QString &dataHome, const QStringList &arguments);

// import-opml FILE: subscribes to every feed of the OPML file not subscribed yet, without
// downloading them, as one store transaction. Each subscription added goes to standard output as
// "added SITEID ADDRESS", each outline skipped to standard error as "skipped ADDRESS: REASON",
// then one summary line "imported N subscriptions, G new groups, S skipped". A file that cannot
// be read or is no OPML gives status 2 and changes nothing. A store that cannot keep the import
// prints its line on standard error, adds nothing (no "added" lines, no summary, no folders) and
// gives status 1.
CommandResult
runImportOpml(const QString &dataHome, const QStringList &arguments,
              const std::function<void(OutputStream stream, const QByteArray &line)> &write);

} // namespace brindle::cli
