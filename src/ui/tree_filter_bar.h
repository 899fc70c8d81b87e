#pragma once

#include <QLineEdit>

namespace brindle {

// The one-line filter above the news tree: what is typed narrows the tree, Enter takes the first
// match (accepted) and Escape gives up the filter (cancelled).
class TreeFilterBar : public QLineEdit
{
    Q_OBJECT
public:
    explicit TreeFilterBar(QWidget *parent = nullptr);

Q_SIGNALS:
    void accepted();
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace brindle
