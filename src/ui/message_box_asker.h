#pragma once

#include "feed/delete_commands.h"

class QWidget;

namespace brindle {

// Questions and messages as modal message boxes over a window, No as the default answer (Yes
// for the question whether to save). The texts are shown as plain text: they may hold feed
// titles.
class MessageBoxAsker : public QuestionAsker
{
public:
    explicit MessageBoxAsker(QWidget *parent) : m_parent(parent) {}

    bool ask(const QString &title, const QString &text) override;
    bool askToSave(const QString &title, const QString &text) override;
    void tell(const QString &title, const QString &text) override;

private:
    QWidget *m_parent;
};

} // namespace brindle
