// brindle-cli parse [--literal] FILE: what the merge would read from a feed file.
#include "cli/cli_commands.h"
#include "cli/cli_data_home.h"
#include "cli/json_text.h"
#include "core/channel_details.h"
#include "core/file_helpers.h"
#include "feed/feed_intake.h"
#include "feed/feed_scanner.h"
#include "platform/code_page.h"

#include <QFile>
#include <QFileInfo>

namespace brindle::cli {
namespace {

// One object of named strings, the names and values in the order given.
template <typename Fields>
void appendObject(QByteArray &out, const Fields &fields, QString (*nameOf)(int))
{
    out.append('{');
    for (int i = 0; i < int(fields.size()); ++i) {
        if (i > 0)
            out.append(", ");
        out.append(jsonString(nameOf(i)));
        out.append(": ");
        out.append(jsonString(fields[std::size_t(i)]));
    }
    out.append('}');
}

// A file name as it goes into the one-line message: line breaks and other control characters,
// legal in Linux file names, would break the line.
QString shown(const QString &name)
{
    QString out = name;
    for (QChar &ch : out) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            ch = u'?';
    }
    return out;
}

} // namespace

CommandResult runParse(const QStringList &given)
{
    QStringList arguments = given;
    // --literal: the file as it is, without the intake a download goes through.
    const bool literal = !arguments.isEmpty() && arguments.first() == u"--literal";
    if (literal)
        arguments.removeFirst();
    if (arguments.isEmpty())
        return failure(QStringLiteral("parse: no FILE given"));
    if (arguments.size() > 1)
        return failure(QStringLiteral("parse: one FILE only, unexpected argument: ") +
                       shown(arguments.at(1)));
    const QString &path = arguments.first();
    // ReadTextFile reads a file it cannot open as empty text, which would pass for a feed
    // without items; say what is wrong instead.
    const QFileInfo info(path);
    if (!info.exists())
        return failure(QStringLiteral("parse: no such file: ") + shown(path));
    if (!info.isFile())
        return failure(QStringLiteral("parse: not a regular file: ") + shown(path));
    if (!FileExists(path))
        return failure(QStringLiteral("parse: cannot read: ") + shown(path));

    QString fileText;
    if (literal) {
        fileText = ReadTextFile(path);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("parse: cannot read: ") + shown(path));
        fileText = codepage::toText(takeInFeed(file.readAll(), QString()));
    }
    const QString text = Decode_Feed_Text(fileText);
    CommandResult result;
    QByteArray &out = result.out;
    if (!Has_Items(text)) {
        out = QByteArrayLiteral("{\"channel\": null, \"items\": []}\n");
        return result;
    }

    out.reserve(text.size() + 1024);
    out.append("{\"channel\": ");
    appendObject(out, Read_Channel_Details(Feed_Header(text).toString()).fields,
                 &ChannelDetails::fieldName);
    out.append(", \"items\": [");
    const QList<QStringView> blocks = Split_Items(text);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i > 0)
            out.append(", ");
        appendObject(out, Read_Item_Details(blocks.at(i)).fields, &ItemDetails::valueName);
    }
    out.append("]}\n");
    return result;
}

} // namespace brindle::cli
