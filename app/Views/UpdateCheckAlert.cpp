// The update check's message box.
#include "Views/UpdateCheckAlert.h"

#include "Views/ViewText.h"
#include "Views/WindowPlacement.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace kb {

// Fills one message box according to the outcome's kind and runs it modally. The box is placed
// over the active window at the moment it is shown, so its texts and buttons are set before
// exec(). An available update runs the box itself and returns, because it has to look at the
// clicked button; the other two kinds share the exec() at the end.
void showUpdateCheckOutcome(const UpdateCheckOutcome& outcome) {
    QMessageBox box;
    openOverActiveWindow(&box);
    box.setWindowTitle(windowTitleFor(QStringLiteral("Software Update")));
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::updateAvailable: {
        box.setIcon(QMessageBox::Information);
        box.setText(QStringLiteral("Kestrelbay %1 is available").arg(outcome.latestVersion));
        box.setInformativeText(QStringLiteral("You have version %1. Install the new version with your "
                                              "system's package manager.")
                                   .arg(outcome.currentVersion));
        box.setDetailedText(outcome.notes);
        // Null when the release page address is not valid; the box then offers Close alone.
        QPushButton* page = outcome.releasePage.isValid()
                                ? box.addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole)
                                : nullptr;
        // Added explicitly: a message box supplies its own OK button only when it has no other.
        box.addButton(QMessageBox::Close);
        box.exec();
        if (page && box.clickedButton() == page)
            QDesktopServices::openUrl(outcome.releasePage);
        return;
    }
    case UpdateCheckOutcome::Kind::upToDate:
        box.setIcon(QMessageBox::Information);
        box.setText(QStringLiteral("You're up to date"));
        box.setInformativeText(
            QStringLiteral("Kestrelbay %1 is the newest version.").arg(outcome.currentVersion));
        break;
    case UpdateCheckOutcome::Kind::failed:
        box.setIcon(QMessageBox::Warning);
        box.setText(QStringLiteral("Could not check for updates"));
        box.setInformativeText(outcome.error);
        break;
    }
    box.exec();
}

} // namespace kb
