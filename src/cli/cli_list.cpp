#include "cli/cli_commands.h"
#include "cli/json_text.h"
#include "core/app_context.h"
#include "core/data_home.h"
#include "core/settings_store.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"
#include "platform/user_name.h"

#include <QFileInfo>

namespace brindle::cli {
namespace {

QByteArray colourText(qint32 colour)
{
    const int red = colour & 0xFF;
    const int green = (colour >> 8) & 0xFF;
    const int blue = (colour >> 16) & 0xFF;
    return QStringLiteral("#%1%2%3")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'))
        .toLatin1();
}

void writeNode(const NewsNode *node, QByteArray &out)
{
    out += "{\"key\": " + jsonString(node->key()) + ", \"text\": " + jsonString(node->text()) +
           ", \"tag\": " + jsonString(node->tag()) +
           ", \"image\": " + jsonString(node->imageKey()) +
           ", \"bold\": " + jsonBool(node->isBold()) +
           ", \"expanded\": " + jsonBool(node->isExpanded()) + ", \"background\": \"" +
           colourText(node->background()) + "\", \"children\": [";
    for (int row = 0; row < node->childCount(); ++row) {
        if (row > 0)
            out += ", ";
        writeNode(node->child(row), out);
    }
    out += "]}";
}

CommandResult failure(const QString &message)
{
    CommandResult result;
    result.status = 2;
    result.error = message;
    return result;
}

} // namespace

CommandResult runList(const QString &dataHome, const QStringList &arguments)
{
    if (!arguments.isEmpty())
        return failure(QStringLiteral("list takes no arguments"));
    if (!QFileInfo(dataHome).isDir())
        return failure(QStringLiteral("no data home at ") + dataHome);

    SettingsStore store(localMachineHiveFile(dataHome),
                        currentUserHiveFile(dataHome, platform::userName()));
    const AppContext context = fillAppContext(store, dataHome);
    if (!store.isAvailable(context.hive)) {
        const QString file = context.hive == Hive::LocalMachine
                                 ? localMachineHiveFile(dataHome)
                                 : currentUserHiveFile(dataHome, platform::userName());
        return failure(QStringLiteral("cannot read the settings store ") + file);
    }

    NewsTree tree;
    NewsTreeController controller(store, context, tree);
    controller.buildTree();

    CommandResult result;
    result.out = "[";
    for (int row = 0; row < tree.rootCount(); ++row) {
        if (row > 0)
            result.out += ", ";
        writeNode(tree.root(row), result.out);
    }
    result.out += "]\n";
    return result;
}

} // namespace brindle::cli
