// The session's log lines.
#include "App/SessionLog.h"

#include "Stores/ScanStore.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QWidget>

#include <memory>

namespace kb::SessionLog {

namespace {

// Built on first use and shared by all the handlers. The warning threshold keeps info lines off
// until a logging rule enables them.
const QLoggingCategory& category() {
    static const QLoggingCategory ui("kestrelbay.ui", QtWarningMsg);
    return ui;
}

// What the log last told of the store, to tell when a run ends.
struct Seen {
    bool scanning = false;
    bool stills = false;
    bool exporting = false;
    std::size_t issues = 0;
};

} // namespace

// Each call adds its own set of connections, so following a store twice would double the lines.
// The handlers hold the store by reference; Qt drops their connections when the store or the
// context is destroyed.
void follow(const ScanStore& store, QObject* context) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    QObject::connect(
        application, &QApplication::focusChanged, context, [](QWidget*, QWidget* now) {
            // No widget has the focus when it leaves the application. The level is checked here so
            // that the names are not gathered for a line nobody asked for.
            if (!now || !category().isInfoEnabled())
                return;
            const QString name = now->objectName().isEmpty()
                                     ? QString::fromLatin1(now->metaObject()->className())
                                     : now->objectName();
            qCInfo(category()).noquote()
                << QStringLiteral("focus on %1 in \"%2\"").arg(name, now->window()->windowTitle());
        });
    auto seen = std::make_shared<Seen>();
    QObject::connect(&store, &ScanStore::scanStateChanged, context, [&store, seen] {
        // The signal only says that something changed; an end is a flag that was set last time and
        // is clear now. The flags are therefore compared before they are overwritten below.
        if (seen->scanning && !store.isScanning()) {
            if (store.hasCompletedScan())
                qCInfo(category()).noquote()
                    << QStringLiteral("scan finished: %1 clips").arg(store.clips().size());
            else
                qCInfo(category()).noquote() << QStringLiteral("scan stopped");
        }
        if (seen->stills && !store.isGeneratingPreviews())
            qCInfo(category()).noquote() << QStringLiteral("stills finished");
        seen->scanning = store.isScanning();
        seen->stills = store.isGeneratingPreviews();
    });
    QObject::connect(&store, &ScanStore::exportStateChanged, context, [&store, seen] {
        if (seen->exporting && !store.isExporting()) {
            // An export that ends without any file counts as failed.
            if (store.exportedURLs().empty())
                qCInfo(category()).noquote() << QStringLiteral("export failed");
            else
                qCInfo(category()).noquote()
                    << QStringLiteral("export finished: %1 files").arg(store.exportedURLs().size());
        }
        seen->exporting = store.isExporting();
    });
    QObject::connect(&store, &ScanStore::errorsChanged, context, [&store, seen] {
        const auto& issues = store.errors();
        // With five entries told and two now listed, counting restarts at 0 and both are logged.
        // The count advances even while the category is off, so enabling it later does not repeat
        // old issues.
        if (issues.size() < seen->issues)
            seen->issues = 0; // a new scan cleared the list
        for (; seen->issues < issues.size(); ++seen->issues)
            qCInfo(category()).noquote() << QStringLiteral("issue: %1: %2")
                                                .arg(QString::fromStdString(issues[seen->issues].path),
                                                     QString::fromStdString(issues[seen->issues].message));
    });
}

} // namespace kb::SessionLog
