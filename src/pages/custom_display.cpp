/*
 * Turns a subscription's custom.ini and folder into the logo and colours of its display, and
 * writes the item-page preview for its properties dialog. Both APPLY_Display_Settings and
 * BUILD_Custom_Display_Preview find the logo through namedLogo and fileInsideFolder.
 * fileInsideFolder returns a path only when it stays inside the subscription folder and passes
 * through no link. Both read the five colours through readColours from the kColourKeys table. The
 * preview also fills an item template with a fixed sample item and writes it to a file.
 */
#include "pages/custom_display.h"

#include "core/file_helpers.h"
#include "core/number_helpers.h"
#include "pages/templates.h"
#include "platform/ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <array>

namespace brindle {
namespace {

QString section()
{
    return QStringLiteral("custom data");
}

// One colour: its ini key, the hexadecimal text used when the value is empty or ColourFromHex
// rejects it, and the DisplaySettings field it sets.
struct ColourKey
{
    const char16_t *key;
    const char16_t *fallback;
    qint32 DisplaySettings::*member;
};

// The fallbacks match the defaults of DisplaySettings.
constexpr std::array<ColourKey, 5> kColourKeys = {{
    {u"col_background", u"ffffff", &DisplaySettings::background},
    {u"col_title_text", u"000000", &DisplaySettings::titleText},
    {u"col_default_text", u"000000", &DisplaySettings::defaultText},
    {u"col_link_text", u"0000FF", &DisplaySettings::linkText},
    {u"col_link_hover_text", u"3298ff", &DisplaySettings::linkHoverText},
}};

void readColours(const QString &iniPath, DisplaySettings &settings)
{
    for (const ColourKey &entry : kColourKeys) {
        const QString fallback = QString::fromUtf16(entry.fallback);
        QString text = platform::readIniValue(section(), QString::fromUtf16(entry.key), iniPath);
        if (text.isEmpty())
            text = fallback;
        settings.*entry.member = ColourFromHex(text).value_or(*ColourFromHex(fallback));
    }
}

// The logo named by "pic_logo": "" when none is found inside the folder.
QString namedLogo(const QString &iniPath, const QString &folder)
{
    return fileInsideFolder(folder,
                            platform::readIniValue(section(), QStringLiteral("pic_logo"), iniPath));
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return true;
    }
    return false;
}

} // namespace

QString customIniPath(const QString &customFolder, const QString &siteId)
{
    return subscriptionFolder(customFolder, siteId) + QStringLiteral("custom.ini");
}

QString fileInsideFolder(const QString &folder, const QString &name)
{
    QString relative = name;
    // Example: "img\\logo.png" becomes "img/logo.png" before any check.
    relative.replace(u'\\', u'/');
    if (relative.isEmpty() || relative.startsWith(u'/') || relative.contains(u':') ||
        hasControlCharacter(relative)) {
        return QString();
    }
    // Empty when the folder does not exist, which rejects every name.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return QString();

    // No link on the way, not even one that points back inside: a package never brings links.
    QString path = QDir(folder).absolutePath();
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    // Each prefix is checked, so a link at any depth fails, not only in the last part. Empty
    // parts, as in "a//b", are skipped.
    for (const QString &part : parts) {
        path += u'/' + part;
        if (QFileInfo(path).isSymLink())
            return QString();
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The added '/' keeps a sibling such as "site2" from passing as inside "site". It also rejects
    // a name that resolves to the folder itself. Example: "../other/logo.png" resolves outside and
    // gives "".
    if (canonical.isEmpty() || !canonical.startsWith(canonicalFolder + u'/'))
        return QString();
    return FileExists(canonical) ? canonical : QString();
}

bool isReadablePicture(const QString &path)
{
    QImageReader reader(path);
    // canRead only recognises the format; the full read also decodes the picture, so a truncated
    // file fails.
    if (!reader.canRead())
        return false;
    return !reader.read().isNull();
}

DisplaySettings APPLY_Display_Settings(const AppContext &context, const QString &siteId)
{
    const QString iniPath = customIniPath(context.customFolder, siteId);
    DisplaySettings settings;
    const QString logo = namedLogo(iniPath, subscriptionFolder(context.customFolder, siteId));
    // A logo that is named but does not decode leaves logoFile empty, which means the default
    // logo.
    if (!logo.isEmpty() && isReadablePicture(logo))
        settings.logoFile = logo;
    readColours(iniPath, settings);
    return settings;
}

ItemDetails customDisplaySampleItem()
{
    ItemDetails item;
    item[ItemDetails::Description] =
        QStringLiteral("This is the 'item_main.htm' template.<br><br>Normal text &amp; "
                       "<a href=\"#\">linked text</a>");
    return item;
}

QString customDisplaySampleLink()
{
    return QStringLiteral("http://www.example.com/news/sample-item.html");
}

CustomDisplayPreview BUILD_Custom_Display_Preview(const AppContext &context, const QString &siteId)
{
    CustomDisplayPreview preview;
    preview.sampleLink = customDisplaySampleLink();
    const QString iniPath = customIniPath(context.customFolder, siteId);

    PageTemplate page;
    if (FileExists(iniPath)) {
        // Custom content without a logo of its own shows none, so the dialog shows what the
        // package brings; a logo that is there but no picture falls back to the default one.
        const QString logo = namedLogo(iniPath, subscriptionFolder(context.customFolder, siteId));
        if (logo.isEmpty()) {
            preview.logo = CustomDisplayPreview::Logo::Hidden;
        } else if (isReadablePicture(logo)) {
            preview.logo = CustomDisplayPreview::Logo::File;
            preview.settings.logoFile = logo;
        }
        readColours(iniPath, preview.settings);
        page = choosePageTemplate(context.customFolder, siteId, TemplateKind::Item);
    } else {
        // Without custom.ini, the logo and colours keep their defaults, and the default template
        // is written into the custom folder.
        page = {DEFAULT_Item_Template(), context.customFolder, false};
    }
    // The preview lands in the folder of the template that was used.
    preview.pagePath = page.folder + previewFileName();
    writePageFile(preview.pagePath, FILL_Item_Template(page.text, customDisplaySampleItem()));
    return preview;
}

} // namespace brindle
