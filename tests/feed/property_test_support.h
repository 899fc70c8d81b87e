#pragma once

// Pieces the property tests share: icon files and an image list that records what it is given.
#include "core/desktop_hooks.h"

#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

namespace brindle::testing {

// A file whose header and directory add up: an icon as far as the store and the tree are
// concerned (its picture is not decodable).
inline QString writeIconShapedFile(const QString &path)
{
    QByteArray bytes("\0\0\1\0\1\0", 6);
    QByteArray entry(16, '\0');
    entry[8] = 4; // four bytes of picture
    bytes += entry + QByteArray("PICT");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

class RecordingImages : public ImageRegistry
{
public:
    bool hasImage(const QString &key) const override { return keys.contains(key); }
    void addImage(const QString &key, const QString &iconFile) override
    {
        calls << QStringLiteral("add ") + key + u' ' + iconFile;
        keys.insert(key);
    }
    void replaceImage(const QString &key, const QString &iconFile) override
    {
        calls << QStringLiteral("replace ") + key + u' ' + iconFile;
        keys.insert(key);
    }
    QSet<QString> keys;
    QStringList calls;
};

} // namespace brindle::testing
