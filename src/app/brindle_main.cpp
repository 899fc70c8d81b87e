#include "core/app_context.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "core/version.h"
#include "extras/popular_links.h"
#include "feed/feed_address.h"
#include "pages/local_pages.h"
#include "platform/instance_channel.h"
#include "platform/network_state.h"
#include "platform/user_name.h"
#include "ui/main_window.h"
#include "ui/page_scheme.h"
#include "ui/single_instance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>

#include <cstdio>
#include <cstring>

namespace {

bool asksForVersion(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace brindle;

    // Answered before any window-system connection, so it works without a display.
    if (asksForVersion(argc, argv)) {
        const QString text = makeVersionText(version::major, version::minor, version::revision);
        std::printf("%s\n", text.toUtf8().constData());
        return 0;
    }

    registerPageScheme(); // before the application object, as the web engine requires
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Brindle newsfeed reader"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("version"), QStringLiteral("Print the version and exit.")});
    parser.addOption({QStringLiteral("home"), QStringLiteral("Keep Brindle's data in <dir>."),
                      QStringLiteral("dir")});
    parser.addPositionalArgument(QStringLiteral("address"),
                                 QStringLiteral("A feed to subscribe to: http(s)://..., "
                                                "feed:URL or feed://host/path."),
                                 QStringLiteral("[address]"));
    parser.process(app);

    QString feedAddress;
    if (!parser.positionalArguments().isEmpty()) {
        QString error;
        feedAddress = addressFromFeedLink(parser.positionalArguments().constFirst(), &error);
        if (feedAddress.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Brindle"), error,
                            QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            box.exec();
            return 2;
        }
    }

    const QString home = resolveDataHome(parser.value(QStringLiteral("home")));
    QDir().mkpath(home);
    // One program per data home, decided before anything is written into it. A feed address for
    // a program that runs already is handed over to it.
    SingleInstanceLock instance(home);
    if (!instance.acquire()) {
        if (!feedAddress.isEmpty() && platform::InstanceChannel::sendSubscribe(home, feedAddress))
            return 0;
        // "Already running" only for a lock that a running program holds.
        const bool running = instance.heldByAnother();
        const QString text =
            running ? alreadyRunningText(QStringLiteral("Brindle")) : instance.failureText();
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        QMessageBox box(running ? QMessageBox::Information : QMessageBox::Critical,
                        running ? alreadyRunningTitle() : lockFailedTitle(), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }
    SettingsStore store(localMachineHiveFile(home), currentUserHiveFile(home));
    AppContext context = fillAppContext(store, home);
    installLocalPages(context);
    installPopularLinks(context);

    platform::SystemConnectionQuery connection;
    MainWindow window(store, context, connection);
    platform::InstanceChannel channel(home);
    QObject::connect(&channel, &platform::InstanceChannel::subscribeRequested, &window,
                     [&window](const QString &address) {
                         const QString checked = addressFromFeedLink(address, nullptr);
                         if (!checked.isEmpty())
                             window.subscribeTo(checked);
                     });
    channel.listen();
    window.startUp();
    if (!feedAddress.isEmpty())
        window.subscribeTo(feedAddress);
    return QApplication::exec();
}
