#pragma once

#include <QMainWindow>

namespace brindle {

struct AppContext;

// The program's main window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(const AppContext &context, QWidget *parent = nullptr);
};

} // namespace brindle
