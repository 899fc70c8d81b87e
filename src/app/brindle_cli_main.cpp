// brindle-cli: inspects feeds and stores without a display.
#include "cli/cli_commands.h"
#include "core/data_home.h"

#include <QCoreApplication>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr char kUsage[] =
    "usage: brindle-cli [--home DIR] (parse [--literal] FILE | list | update-all [--jobs N] | add "
    "[--group GROUPID] URL... | export-opml [FILE] | import-opml FILE)";

int finish(const brindle::cli::CommandResult &result)
{
    std::fwrite(result.out.constData(), 1, std::size_t(result.out.size()), stdout);
    std::fflush(stdout);
    if (!result.error.isEmpty())
        std::fprintf(stderr, "brindle-cli: %s\n", result.error.toUtf8().constData());
    return result.status;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // One heap for every thread: each worker thread (network, feed parsing, the log's copier)
    // otherwise gets an arena of its own whose freed memory stays resident, a fifth of what an
    // update-all holds, while the threads take turns rather than allocate side by side.
    mallopt(M_ARENA_MAX, 1);
    // A feed's text and its decoded copies (hundreds of KiB each, one feed after another) are
    // taken from the heap and kept there once freed, for the next feed: mapped afresh and
    // handed back each time, every page of them faulted in again, a tenth of an update's time.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);

    QString home;
    if (!arguments.isEmpty() && arguments.first() == u"--home") {
        if (arguments.size() < 2) {
            std::fprintf(stderr, "brindle-cli: --home needs a folder; %s\n", kUsage);
            return 2;
        }
        home = arguments.at(1);
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "brindle-cli: no command given; %s\n", kUsage);
        return 2;
    }
    const QString command = arguments.takeFirst();
    if (command == u"parse")
        return finish(brindle::cli::runParse(arguments));
    if (command == u"list")
        return finish(brindle::cli::runList(brindle::resolveDataHome(home), arguments));
    if (command == u"update-all") {
        const auto write = [](const QByteArray &line) {
            std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
            std::fflush(stdout);
        };
        return finish(brindle::cli::runUpdateAll(brindle::resolveDataHome(home), arguments, write));
    }
    const auto writeTo = [](brindle::cli::OutputStream stream, const QByteArray &line) {
        std::FILE *file = stream == brindle::cli::OutputStream::Error ? stderr : stdout;
        std::fwrite(line.constData(), 1, std::size_t(line.size()), file);
        std::fflush(file);
    };
    if (command == u"add")
        return finish(brindle::cli::runAdd(brindle::resolveDataHome(home), arguments, writeTo));
    if (command == u"export-opml")
        return finish(brindle::cli::runExportOpml(brindle::resolveDataHome(home), arguments));
    if (command == u"import-opml") {
        return finish(
            brindle::cli::runImportOpml(brindle::resolveDataHome(home), arguments, writeTo));
    }
    std::fprintf(stderr, "brindle-cli: unknown command %s; %s\n", command.toUtf8().constData(),
                 kUsage);
    return 2;
}
