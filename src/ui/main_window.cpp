#include "ui/main_window.h"

#include "core/app_context.h"

namespace brindle {

MainWindow::MainWindow(const AppContext &context, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(context.programName);
    setMinimumSize(640, 480);
}

} // namespace brindle
