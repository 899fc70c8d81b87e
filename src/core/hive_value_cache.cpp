/*
 * Keeps the values a connection has read from its hive in one hash keyed by path and name: reads
 * look up, writes remember or forget, and seeVersion drops everything on a changed or negative
 * version.
 */
#include "core/hive_value_cache.h"

namespace brindle {

const StoreValue *HiveValueCache::find(const QByteArray &path, const QByteArray &name) const
{
    const auto found = m_values.constFind(Name{path, name});
    // The pointer lasts only until the next remember, forget or clear changes the hash.
    return found == m_values.constEnd() ? nullptr : &*found;
}

void HiveValueCache::remember(const QByteArray &path, const QByteArray &name,
                              const StoreValue &value)
{
    if (m_values.size() >= maxValues)
        m_values.clear();
    if (m_values.isEmpty())
        m_values.reserve(maxValues); // room for all at once: growing it step by step cost more
    m_values.insert(Name{path, name}, value);
}

void HiveValueCache::forget(const QByteArray &path, const QByteArray &name)
{
    m_values.remove(Name{path, name});
}

void HiveValueCache::clear()
{
    m_values.clear();
}

void HiveValueCache::seeVersion(qint64 version)
{
    if (version < 0 || version != m_version)
        clear();
    m_version = version;
}

} // namespace brindle
