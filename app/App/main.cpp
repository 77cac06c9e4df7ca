// Kestrelbay's entry: the application object, its first main window and the event loop.
#include "App/KestrelbayApp.h"
#include "Services/Reports/ReportFolderRecovery.h"
#include "Support/FileSizeSignal.h"
#include "Support/QuitSignals.h"
#include "Support/WorkerPool.h"
#include "Views/ViewText.h"

#include <QApplication>

int main(int argc, char** argv) {
    kb::FileSizeSignal::ignore();
    QApplication application(argc, argv);
    QApplication::setApplicationName(kb::applicationName());
    QApplication::setApplicationVersion(QStringLiteral(KB_VERSION));
    // Report folders that an export killed part way left changed are put back as they were.
    kb::ReportFolderRecovery::recoverNotedFoldersInBackground();
    int status = 0;
    {
        kb::KestrelbayApp app;
        kb::QuitSignals::install([] {
            QApplication::closeAllWindows();
            QApplication::quit();
        });
        app.newWindow();
        app.finishLaunching();
        status = QApplication::exec();
    }
    // The stores are gone and have asked their jobs to stop. The pool's threads end now, while Qt is
    // whole: they hold Qt's per-thread data (the font caches of posters and reports drawn there).
    kb::finishWorkerPool();
    return status;
}
