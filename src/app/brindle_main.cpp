#include "core/activity_log.h"
#include "core/app_context.h"
#include "core/data_home.h"
#include "core/private_modes.h"
#include "core/settings_store.h"
#include "core/version.h"
#include "extras/popular_links.h"
#include "feed/feed_address.h"
#include "pages/local_pages.h"
#include "platform/instance_channel.h"
#include "platform/network_state.h"
#include "platform/user_name.h"
#include "ui/colour_scheme.h"
#include "ui/main_window.h"
#include "ui/page_scheme.h"
#include "ui/single_instance.h"

#include <QApplication>
#include <QCommandLineParser>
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

// A refusal of the address, on the terminal and for the user who clicked a link.
int refuseAddress(const QString &reason)
{
    std::fprintf(stderr, "%s\n", reason.toUtf8().constData());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Brindle"), reason, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 2;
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
        if (feedAddress.isEmpty())
            return refuseAddress(error);
    }

    const QString home = resolveDataHome(parser.value(QStringLiteral("home")));
    makePrivatePath(home);
    // One program per data home, decided before anything is written into it. A program that
    // runs already takes the feed address, or else brings its window to the front.
    SingleInstanceLock instance(home);
    if (!instance.acquire()) {
        using Answer = platform::InstanceChannel::Answer;
        const Answer answer = feedAddress.isEmpty()
                                  ? platform::InstanceChannel::sendShow(home)
                                  : platform::InstanceChannel::sendSubscribe(home, feedAddress);
        if (answer.kind == Answer::Kind::Taken)
            return 0;
        if (answer.kind == Answer::Kind::Refused)
            return refuseAddress(answer.reason);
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
    passColourSchemeToPages(); // before the page view starts the web engine
    // A home made by an earlier version, or by hand, may be open to every local user.
    const int tightened = tightenDataHome(home);
    SettingsStore store(localMachineHiveFile(home), currentUserHiveFile(home));
    AppContext context = fillAppContext(store, home);
    installLocalPages(context);
    installPopularLinks(context);

    platform::SystemConnectionQuery connection;
    MainWindow window(store, context, connection);
    if (tightened > 0)
        window.activityLog().add(dataHomeTightenedText(home, tightened), LogWarning);
    platform::InstanceChannel channel(home);
    channel.setAddressCheck(&addressFromFeedLink);
    QObject::connect(&channel, &platform::InstanceChannel::subscribeRequested, &window,
                     &MainWindow::subscribeTo);
    QObject::connect(&channel, &platform::InstanceChannel::showRequested, &window,
                     &MainWindow::bringToFront);
    channel.listen();
    window.startUp();
    if (!feedAddress.isEmpty())
        window.subscribeTo(feedAddress);
    return QApplication::exec();
}
