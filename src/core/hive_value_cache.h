#pragma once

#include "core/store_value.h"

#include <QByteArray>
#include <QHash>

namespace brindle {

// Values one connection has read from its hive, by case-folded key path and value name. The
// program reads the same settings again and again (options on every queue tick, a
// subscription's values at each step of its download), and a read from the file is a search
// of a large tree. What the connection writes it forgets itself; what other connections commit
// shows as a new version of the file, and then everything goes.
class HiveValueCache
{
public:
    // The values kept at most: about a megabyte. Reaching it starts over.
    static constexpr qsizetype maxValues = 8192;

    const StoreValue *find(const QByteArray &path, const QByteArray &name) const;
    void remember(const QByteArray &path, const QByteArray &name, const StoreValue &value);
    void forget(const QByteArray &path, const QByteArray &name);
    void clear();
    // The file's version as the connection sees it now; a change clears the cache, and so does
    // a version that could not be read (negative).
    void seeVersion(qint64 version);

private:
    struct Name
    {
        QByteArray path;
        QByteArray name;
        friend bool operator==(const Name &a, const Name &b)
        {
            return a.name == b.name && a.path == b.path;
        }
        friend size_t qHash(const Name &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.path, key.name);
        }
    };

    QHash<Name, StoreValue> m_values;
    qint64 m_version = -1;
};

} // namespace brindle
