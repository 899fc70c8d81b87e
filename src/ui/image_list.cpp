#include "ui/image_list.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

// The resources live in a static library: their registration must be pulled in by hand, and
// Q_INIT_RESOURCE only works outside a namespace.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace brindle {

ImageList::ImageList()
{
    initIconResources();
    for (const QString &key : builtInKeys())
        m_icons.insert(key, QIcon(QStringLiteral(":/icons/") + key + QStringLiteral(".svg")));
}

QStringList ImageList::builtInKeys()
{
    return {
        QStringLiteral("group"),        QStringLiteral("site"),
        QStringLiteral("item_new"),     QStringLiteral("item_unread"),
        QStringLiteral("item_read"),    QStringLiteral("log_info"),
        QStringLiteral("log_warning"),  QStringLiteral("log_error"),
        QStringLiteral("log_query"),    QStringLiteral("log_dl_start"),
        QStringLiteral("log_dl_done"),  QStringLiteral("log_unpack"),
        QStringLiteral("tray_icon"),    QStringLiteral("browser"),
        QStringLiteral("net_online"),   QStringLiteral("net_offline"),
        QStringLiteral("net_override"), QStringLiteral("tray_icon_new"),
        QStringLiteral("user_single"),  QStringLiteral("user_multi"),
        QStringLiteral("lt"),
    };
}

bool ImageList::hasImage(const QString &key) const
{
    return m_icons.contains(key);
}

void ImageList::addImage(const QString &key, const QString &iconFile)
{
    // Read now rather than lazily: a broken file must show as a missing key, not as an icon
    // that paints nothing.
    QImageReader reader(iconFile);
    QIcon icon;
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    if (!icon.isNull())
        m_icons.insert(key, icon);
}

void ImageList::replaceImage(const QString &key, const QString &iconFile)
{
    m_icons.remove(key);
    addImage(key, iconFile);
}

} // namespace brindle
