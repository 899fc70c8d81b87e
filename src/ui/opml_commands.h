#pragma once

#include "extras/opml_import.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QThread;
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

    ~OpmlCommands() override;

    // The commands without their file dialogs. Each says how it went in the activity log and
    // gives the message for the user ("" when there is nothing to say beyond the log).
    // The import reads and parses the file on a thread of its own, so that the window goes on
    // while it does; the subscriptions join the store and the tree back on the window's thread,
    // and importFinished tells the message. One import at a time: a second while one runs is
    // ignored (false).
    bool importFile(const QString &path, OpmlTitles titles = OpmlTitles::ChannelTitle);
    QString exportFile(const QString &path);
    bool isImporting() const { return m_reader != nullptr; }

Q_SIGNALS:
    void importFinished(const QString &message);

private:
    QString applyImport(const QString &path, const OpmlFile &file, const OpmlDocument &document,
                        OpmlTitles titles);
    // The file dialog of the import, with its one choice below: whether the outlines' titles
    // become the subscriptions' names (off: the feeds' own titles, as for any subscription).
    void chooseAndImport();
    void chooseAndExport();
    void tell(const QString &title, const QString &text);

    NewsTreeController &m_news;
    ActivityLog &m_log;
    QWidget *m_window;
    std::function<void()> m_changed;
    QAction *m_importAction = nullptr;
    QThread *m_reader = nullptr;
    // The import started from the menu: its message goes into a box when it ends.
    bool m_tellImport = false;
};

} // namespace brindle
