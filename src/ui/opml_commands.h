#pragma once

#include "extras/opml_import.h"

#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace brindle {

class ActivityLog;
class NewsTreeController;

// "Import subscriptions (OPML)..." and "Export subscriptions (OPML)..." of the menu bar: the
// file dialogs, then the engine's OPML import and export; imported subscriptions and groups join
// the tree at once and wait for their first update.
class OpmlCommands : public QObject
{
    Q_OBJECT
public:
    // changed runs after an import added subscriptions.
    OpmlCommands(NewsTreeController &news, ActivityLog &log, QWidget *window,
                 std::function<void()> changed);

    void addTo(QMenu *menu);

    // The commands without their file dialogs. Each says how it went in the activity log and
    // returns the message for the user ("" when there is nothing to say beyond the log).
    QString importFile(const QString &path, OpmlTitles titles = OpmlTitles::ChannelTitle);
    QString exportFile(const QString &path);

private:
    // The file dialog of the import, with its one choice below: whether the outlines' titles
    // become the subscriptions' names (off: the feeds' own titles, as for any subscription).
    void chooseAndImport();
    void chooseAndExport();
    void tell(const QString &title, const QString &text);

    NewsTreeController &m_news;
    ActivityLog &m_log;
    QWidget *m_window;
    std::function<void()> m_changed;
};

} // namespace brindle
