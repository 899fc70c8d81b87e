#pragma once

#include "core/desktop_hooks.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace brindle {

// The small pictures the tree, the activity log and the status bar show, found by key: our own
// built-in icons, plus the group and subscription icons added while the tree is built.
class ImageList : public ImageRegistry
{
public:
    ImageList();

    // The keys of the icons compiled into the program.
    static QStringList builtInKeys();

    bool hasImage(const QString &key) const override;
    // Loads every picture the file holds (an icon file can carry several sizes); a file that
    // cannot be read changes nothing, so the key stays absent when it was.
    void addImage(const QString &key, const QString &iconFile) override;
    void replaceImage(const QString &key, const QString &iconFile) override;
    // An empty icon for a key that is not known.
    QIcon icon(const QString &key) const { return m_icons.value(key); }

private:
    QHash<QString, QIcon> m_icons;
};

} // namespace brindle
