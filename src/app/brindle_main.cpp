#include "core/app_context.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "core/version.h"
#include "pages/local_pages.h"
#include "platform/user_name.h"
#include "ui/main_window.h"
#include "ui/page_scheme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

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
    parser.process(app);

    const QString home = resolveDataHome(parser.value(QStringLiteral("home")));
    QDir().mkpath(home);
    SettingsStore store(localMachineHiveFile(home),
                        currentUserHiveFile(home, platform::userName()));
    const AppContext context = fillAppContext(store, home);
    installLocalPages(context);

    MainWindow window(context);
    window.show();
    return QApplication::exec();
}
