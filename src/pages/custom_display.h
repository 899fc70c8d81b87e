#pragma once

#include "core/app_context.h"
#include "core/channel_details.h"

#include <QString>
#include <QtGlobal>

// A subscription's own look for the strip above the page view: a logo and five colours from the
// "custom.ini" of its folder.
namespace brindle {

// Colours as red + 256 * green + 65536 * blue.
struct DisplaySettings
{
    QString logoFile; // a readable picture inside the subscription's folder; "" = default logo
    qint32 background = colourValue(0xff, 0xff, 0xff);
    qint32 titleText = colourValue(0x00, 0x00, 0x00);
    qint32 defaultText = colourValue(0x00, 0x00, 0x00);
    qint32 linkText = colourValue(0x00, 0x00, 0xff);
    qint32 linkHoverText = colourValue(0x32, 0x98, 0xff);
};

// "custom.ini" of the subscription's folder; its existence marks a subscription with custom
// content.
QString customIniPath(const QString &customFolder, const QString &siteId);

// The canonical path of a file named in the subscription's own files, or "" when the name is
// empty or absolute, holds a drive colon, names a link, leads outside the folder, or is no
// readable file. Backslashes are taken as separators (packages made on other systems use them).
QString fileInsideFolder(const QString &folder, const QString &name);

// True when the file decodes as a picture.
bool isReadablePicture(const QString &path);

// The logo and colours of a subscription. A missing file, key or value, a colour that is not
// hexadecimal, and a logo that is missing, outside the folder or no picture all give the
// defaults.
DisplaySettings APPLY_Display_Settings(const AppContext &context, const QString &siteId);

// The preview of an item page on the "Custom Display" tab of the properties dialog.
struct CustomDisplayPreview
{
    enum class Logo
    {
        Default, // the built-in default logo
        File,    // settings.logoFile
        Hidden,  // custom content without a logo: no logo at all
    };

    DisplaySettings settings;
    Logo logo = Logo::Default;
    QString pagePath; // the written "test_main.htm"
    QString sampleLink;
};

// The sample item: a description that shows plain and linked text; the other fields empty.
ItemDetails customDisplaySampleItem();
// A fixed example address shown as the preview's link.
QString customDisplaySampleLink();

// Works out the preview's logo and colours and writes its page, "test_main.htm" from the
// subscription's own item template (beside it) when it has custom content and such a template,
// else from the default one into the custom folder. The dialog then shows the page.
CustomDisplayPreview BUILD_Custom_Display_Preview(const AppContext &context, const QString &siteId);

} // namespace brindle
