#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace brindle {

// The dialogs' help under the pointer: moving the pointer over a control puts its help text into
// the help label. A control without a text of its own answers with the nearest enclosing one
// that has one; a disabled control never answers (it takes no pointer events).
class PointerHelp : public QObject
{
public:
    // window: the dialog whose controls are watched; it owns this object.
    explicit PointerHelp(QWidget *window);

    void setLabel(QLabel *label) { m_label = label; }
    void add(QWidget *widget, const QString &text);
    // A text that depends on what the control holds at the moment.
    void add(QWidget *widget, std::function<QString()> text);
    // Puts the text into the label when it differs from the text shown.
    void Help(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QLabel *m_label = nullptr;
    QHash<QObject *, std::function<QString()>> m_texts;
};

} // namespace brindle
