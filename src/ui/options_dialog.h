#pragma once

#include "core/settings_store.h"
#include "ui/options_saver.h"

#include <QDialog>
#include <QHash>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;

namespace brindle {

class QuestionAsker;

// "Options": every global option on six pages, the default update interval, the choice between
// single-user and multi-user settings and the session's autostart entry. Apply saves through an
// OptionsSaver; Cancel asks before it discards changes.
//
// Ticking or unticking "Multi-User system" shows at once the values stored in the hive the box
// names. The program itself keeps working on its hive until Apply switches it, so timers that run
// behind the dialog never touch the other hive's subscriptions.
class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    // Everything passed must outlive the dialog. asker puts the Cancel question; without one a
    // message box over the dialog asks (a box over the main window could hide behind it).
    OptionsDialog(SettingsStore &store, const AppContext &context, OptionsSaver &saver,
                  QuestionAsker *asker = nullptr, QWidget *parent = nullptr);
    ~OptionsDialog() override;

    // The help text of a check box (empty for an index without one), "&&" shown as "&".
    static QString checkBoxHelp(int index);

    // The dialog's values as they would be saved, and the change text compared with the one
    // taken at load: the boxes' 0/1 digits in index order followed by the interval text, then
    // " " and the downloads at once.
    OptionsChoice choice() const;
    QString Cfg_List() const;
    // The hive whose values the dialog shows.
    Hive shownHive() const { return m_shownHive; }

    QCheckBox *checkBox(int index) const { return m_boxes[index]; }
    QLineEdit *intervalBox() const { return m_interval; }
    QScrollBar *intervalScrollBar() const { return m_scroll; }
    QLabel *intervalLabel() const { return m_intervalLabel; }
    QSpinBox *downloadsAtOnceBox() const { return m_downloadsAtOnce; }
    QLabel *header() const { return m_header; }
    QLabel *headerTitle() const { return m_title; }
    QTabWidget *tabs() const { return m_tabs; }
    QGroupBox *helpFrame() const { return m_helpFrame; }
    QLabel *helpLabel() const { return m_help; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The buttons' commands.
    void apply();
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Escape and the window manager's close run Cancel.
    void reject() override;
    void done(int result) override;

private:
    void buildPages();
    QWidget *addPage(const QString &caption, const QString &frameCaption,
                     const QList<QList<int>> &columns);
    QWidget *intervalRow();
    QWidget *downloadsAtOnceRow();
    // The routine behind every check box: its help text, or its value read from the shown hive.
    // Writing is the saver's.
    enum class ChkAction
    {
        ShowHelp,
        Read
    };
    void ChkButton_Action(int index, ChkAction action);
    int boxIndex(const QWidget *widget) const;
    void Read_Settings();
    void Show_Options(int page);
    void Help(const QString &text);
    void intervalEdited();
    void recomputeApply();
    void setHelpFor(QWidget *widget, const QString &text);
    void paintHeader();

    SettingsStore &m_store;
    const AppContext &m_context;
    OptionsSaver &m_saver;
    std::unique_ptr<QuestionAsker> m_boxAsker;
    QuestionAsker *m_asker;
    Hive m_shownHive = Hive::LocalMachine;
    QString m_snapshot;
    bool m_loaded = false;
    bool m_editingInterval = false;
    QHash<QObject *, QString> m_helpTexts;

    QLabel *m_header = nullptr;
    QLabel *m_title = nullptr;
    QTabWidget *m_tabs = nullptr;
    QCheckBox *m_boxes[optionCount] = {};
    QLineEdit *m_interval = nullptr;
    QScrollBar *m_scroll = nullptr;
    QLabel *m_intervalLabel = nullptr;
    QSpinBox *m_downloadsAtOnce = nullptr;
    QGroupBox *m_helpFrame = nullptr;
    QLabel *m_help = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace brindle
