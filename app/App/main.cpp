// Kestrelbay's entry: the application object, its first main window and the event loop.
#include "App/KestrelbayApp.h"
#include "Support/QuitSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrelbay"));
    QApplication::setApplicationVersion(QStringLiteral(KB_VERSION));
    kb::KestrelbayApp app;
    kb::QuitSignals::install([] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    app.newWindow();
    app.finishLaunching();
    return QApplication::exec();
}
