/*
 * Imports and exports the subscriptions as OPML from a menu. An import reads and parses the file
 * on a worker thread, then applies the result on this object's thread in the finished handler: it
 * merges into the subscriptions, adds the new groups and sites to the news tree, logs the outcome,
 * and shows a message box when the import came from the menu. One import runs at a time, and the
 * import action is disabled meanwhile. An export writes the whole list at once through QSaveFile.
 */
#include "ui/opml_commands.h"

#include "core/activity_log.h"
#include "extras/opml_export.h"
#include "feed/feed_address.h"
#include "feed/news_tree_controller.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QThread>

#include <memory>
#include <utility>

namespace brindle {
using namespace Qt::StringLiterals;

namespace {
const QString kFilter = u"OPML Files (*.opml *.xml);;All Files (*)"_s;
const QString kImportTitle = u"Import subscriptions (OPML)..."_s;
const QString kExportTitle = u"Export subscriptions (OPML)..."_s;
} // namespace

OpmlCommands::OpmlCommands(NewsTreeController &news, ActivityLog &log, QWidget *window,
                           std::function<void()> changed)
    : QObject(window), m_news(news), m_log(log), m_window(window), m_changed(std::move(changed))
{}

OpmlCommands::~OpmlCommands()
{
    // The reader touches nothing of ours; it is only let finish (a file of at most 16 MB).
    if (m_reader) {
        // wait blocks until the thread has ended, so the delete does not destroy a running
        // QThread.
        m_reader->wait();
        delete m_reader;
    }
}

void OpmlCommands::addTo(QMenu *menu)
{
    m_importAction = menu->addAction(kImportTitle);
    connect(m_importAction, &QAction::triggered, this, &OpmlCommands::chooseAndImport);
    connect(menu->addAction(kExportTitle), &QAction::triggered, this,
            &OpmlCommands::chooseAndExport);
}

bool OpmlCommands::importFile(const QString &path, OpmlTitles titles)
{
    // While a read is running, nothing starts and false is returned.
    if (m_reader)
        return false;
    struct Read
    {
        OpmlFile file;
        OpmlDocument document;
    };
    // Shared by the thread and the finished handler, so the results live as long as either still
    // holds them.
    const auto read = std::make_shared<Read>();
    m_reader = QThread::create([read, path] {
        read->file = readOpmlFile(path);
        // A non-empty reason means nothing is parsed; the data is taken out of the file result,
        // leaving it empty.
        if (read->file.reason.isEmpty())
            read->document = readOpml(std::exchange(read->file.data, QByteArray()));
    });
    if (m_importAction)
        m_importAction->setEnabled(false);
    // finished reaches this object through its own thread's event loop, so the import is applied
    // there, not on the reader thread.
    connect(m_reader, &QThread::finished, this, [this, read, path, titles] {
        // The thread object is deleted later rather than inside its own signal's handler; clearing
        // the pointer now lets a new import start.
        m_reader->deleteLater();
        m_reader = nullptr;
        if (m_importAction)
            m_importAction->setEnabled(true);
        const QString message = applyImport(path, read->file, read->document, titles);
        Q_EMIT importFinished(message);
        // Only an import started from the menu shows the message box; the flag is reset here
        // either way.
        if (std::exchange(m_tellImport, false))
            tell(kImportTitle, message);
    });
    m_reader->start();
    return true;
}

QString OpmlCommands::applyImport(const QString &path, const OpmlFile &file,
                                  const OpmlDocument &document, OpmlTitles titles)
{
    // A file that was never opened carries the open error as its reason.
    if (!file.opened) {
        const QString text = u"Cannot read "_s + path + u": "_s + file.reason;
        m_log.add(text, LogError);
        return text;
    }
    int skipped = 0;
    OpmlImportReport report;
    // With no reason, the parsed document is merged into the subscriptions; the callback logs and
    // counts each outline that was not added.
    if (file.reason.isEmpty()) {
        report = importOpml(
            m_news.subscriptions(), document, QDateTime::currentDateTime(),
            [this, &skipped](const OpmlImportEvent &event) {
                if (event.added)
                    return;
                ++skipped;
                // An outline without an address is named by its title; an address goes through
                // addressWithoutPassword before it is logged.
                const QString outline =
                    event.address.isEmpty() ? event.title : addressWithoutPassword(event.address);
                m_log.add(u"Not imported: "_s + outline + u" ("_s + event.reason + u')',
                          LogWarning);
            },
            titles);
    } else {
        report.error = file.reason; // refused for its size
    }
    // A parse error or a failed save imports nothing, and the tree is left as it was.
    if (!report.error.isEmpty() || report.storeFailed) {
        // The store's own failure has been told by its line and message box.
        const QString reason =
            report.storeFailed ? u"the settings store could not save it"_s : report.error;
        const QString text = u"Nothing imported from "_s + path + u": "_s + reason;
        m_log.add(text, LogError);
        return text;
    }
    // The tree learns of new groups and sites only after a successful merge, groups first.
    for (const QString &groupId : report.newGroupIds)
        m_news.ADD_Group_Node(groupId);
    for (const QString &siteId : report.newSiteIds) {
        m_news.ADD_Site_Node(siteId);
        m_news.UPDATE_Site_Title(siteId, false, true);
    }
    // For example, 5 added, 1 new group and 2 skipped give "Imported 5 subscriptions (1 new
    // groups, 2 skipped) from " followed by the path.
    QString text =
        u"Imported %1 subscriptions (%2 new groups, %3 skipped) from "_s.arg(report.added)
            .arg(report.newGroupIds.size())
            .arg(skipped) +
        path;
    m_log.add(text, LogInformation);
    if (report.nestedFolders > 0) {
        const QString merged =
            report.nestedFolders == 1
                ? u"1 folder inside a folder was merged into its top folder"_s
                : u"%1 folders inside folders were merged into their top folder"_s.arg(
                      report.nestedFolders);
        m_log.add(merged, LogInformation);
        text += u"\n"_s + merged;
    }
    // The change callback runs only when at least one subscription was added.
    if (report.added > 0 && m_changed)
        m_changed();
    return text;
}

QString OpmlCommands::exportFile(const QString &path)
{
    const QByteArray document = exportOpml(m_news.subscriptions());
    QSaveFile file(path);
    // Every byte must be written and the commit must succeed; otherwise QSaveFile leaves any
    // existing file as it was, and errorString says why.
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
        !file.commit()) {
        const QString text = u"Cannot write "_s + path + u": "_s + file.errorString();
        m_log.add(text, LogError);
        return text;
    }
    m_log.add(u"Exported %1 subscriptions to "_s.arg(m_news.subscriptions().Site_Count()) + path,
              LogInformation);
    // An empty result means success, and tell shows nothing for it.
    return {};
}

void OpmlCommands::chooseAndImport()
{
    // Qt's own dialog: the desktop's cannot carry a check box.
    QFileDialog dialog(m_window, kImportTitle, QDir::homePath(), kFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto *keepTitles =
        new QCheckBox(u"Keep the titles in the file as the subscriptions' names"_s, &dialog);
    keepTitles->setObjectName(u"chkKeepTitles"_s);
    // When the dialog's layout is a grid, the check box goes in a new row spanning all its
    // columns.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(keepTitles, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const OpmlTitles titles =
        keepTitles->isChecked() ? OpmlTitles::KeepOutlineTitle : OpmlTitles::ChannelTitle;
    // The flag is true only when the import started, so the finished handler shows the result box.
    m_tellImport = importFile(dialog.selectedFiles().constFirst(), titles);
}

void OpmlCommands::chooseAndExport()
{
    const QString path = QFileDialog::getSaveFileName(
        m_window, kExportTitle, QDir::home().filePath(u"subscriptions.opml"_s), kFilter);
    if (!path.isEmpty())
        tell(kExportTitle, exportFile(path));
}

void OpmlCommands::tell(const QString &title, const QString &text)
{
    // Empty text means there is nothing to tell, as after a successful export.
    if (text.isEmpty())
        return;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace brindle
