#include "ui/opml_commands.h"

#include "core/activity_log.h"
#include "extras/opml_export.h"
#include "extras/opml_import.h"
#include "feed/news_tree_controller.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>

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

void OpmlCommands::addTo(QMenu *menu)
{
    connect(menu->addAction(kImportTitle), &QAction::triggered, this,
            &OpmlCommands::chooseAndImport);
    connect(menu->addAction(kExportTitle), &QAction::triggered, this,
            &OpmlCommands::chooseAndExport);
}

QString OpmlCommands::importFile(const QString &path, OpmlTitles titles)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString text = u"Cannot read "_s + path + u": "_s + file.errorString();
        m_log.add(text, LogError);
        return text;
    }
    int skipped = 0;
    const OpmlImportReport report = importOpml(
        m_news.subscriptions(), file.readAll(), QDateTime::currentDateTime(),
        [this, &skipped](const OpmlImportEvent &event) {
            if (event.added)
                return;
            ++skipped;
            const QString outline = event.address.isEmpty() ? event.title : event.address;
            m_log.add(u"Not imported: "_s + outline + u" ("_s + event.reason + u')', LogWarning);
        },
        titles);
    if (!report.error.isEmpty() || report.storeFailed) {
        // The store's own failure has been told by its line and message box.
        const QString reason =
            report.storeFailed ? u"the settings store could not save it"_s : report.error;
        const QString text = u"Nothing imported from "_s + path + u": "_s + reason;
        m_log.add(text, LogError);
        return text;
    }
    for (const QString &groupId : report.newGroupIds)
        m_news.ADD_Group_Node(groupId);
    for (const QString &siteId : report.newSiteIds) {
        m_news.ADD_Site_Node(siteId);
        m_news.UPDATE_Site_Title(siteId, false, true);
    }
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
    if (report.added > 0 && m_changed)
        m_changed();
    return text;
}

QString OpmlCommands::exportFile(const QString &path)
{
    const QByteArray document = exportOpml(m_news.subscriptions());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
        !file.commit()) {
        const QString text = u"Cannot write "_s + path + u": "_s + file.errorString();
        m_log.add(text, LogError);
        return text;
    }
    m_log.add(u"Exported %1 subscriptions to "_s.arg(m_news.subscriptions().Site_Count()) + path,
              LogInformation);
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
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(keepTitles, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const OpmlTitles titles =
        keepTitles->isChecked() ? OpmlTitles::KeepOutlineTitle : OpmlTitles::ChannelTitle;
    tell(kImportTitle, importFile(dialog.selectedFiles().constFirst(), titles));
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
    if (text.isEmpty())
        return;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace brindle
