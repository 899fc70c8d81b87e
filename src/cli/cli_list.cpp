/*
 * Prints the news tree built from a data home's store as a JSON array. runList opens the home,
 * lets the tree controller build the tree, and writes each root with writeNode, which recurses
 * into the children in row order.
 */
#include "cli/cli_commands.h"
#include "cli/cli_data_home.h"
#include "cli/json_text.h"
#include "feed/news_tree.h"
#include "feed/news_tree_controller.h"

namespace brindle::cli {
namespace {

// The low byte is red, then green, then blue, and the top byte is ignored: 0x00336699 gives red
// 0x99, green 0x66 and blue 0x33, so "#996633".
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
    // The colour is placed inside quotes without escaping, since it holds only '#' and hex digits;
    // every other text goes through jsonString.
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

} // namespace

CommandResult runList(const QString &dataHome, const QStringList &arguments)
{
    if (!arguments.isEmpty())
        return failure(QStringLiteral("list takes no arguments"));
    const OpenedDataHome home = openDataHome(dataHome);
    if (!home.error.isEmpty())
        return failure(home.error);

    NewsTree tree;
    NewsTreeController controller(*home.store, home.context, tree);
    controller.buildTree();

    CommandResult result;
    // An empty tree gives "[]" followed by a newline.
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
