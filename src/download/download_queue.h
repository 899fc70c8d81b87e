#pragma once

#include <QList>
#include <QString>

namespace brindle {

// What a queued download is for.
namespace DownloadAction {
inline QString rss()
{
    return QStringLiteral("RSS");
}
inline QString custom()
{
    return QStringLiteral("CUSTOM");
}
inline QString versionCheck()
{
    return QStringLiteral("VERSION_CHECK");
}
} // namespace DownloadAction

// One queued download: five texts.
struct DownloadEntry
{
    QString downloadUrl;
    QString siteId;   // empty for the version check
    QString savePath; // the folder the file is saved into
    QString siteName; // display title, for the log lines
    QString action;   // a DownloadAction
};

// First in, first out, in memory only; entries are never merged.
class DownloadQueue
{
public:
    void append(const DownloadEntry &entry) { m_entries.append(entry); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const DownloadEntry &first() const { return m_entries.first(); }
    void removeFirst() { m_entries.removeFirst(); }
    void removeAt(qsizetype index) { m_entries.removeAt(index); }
    const QList<DownloadEntry> &entries() const { return m_entries; }

private:
    QList<DownloadEntry> m_entries;
};

} // namespace brindle
