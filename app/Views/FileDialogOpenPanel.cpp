// QFileDialog open panels.
#include "Views/FileDialogOpenPanel.h"

#include <QFileDialog>

namespace kb {

std::optional<QString> FileDialogOpenPanel::chooseFolder(const QString& prompt) {
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> FileDialogOpenPanel::chooseApplication(const QString& prompt,
                                                              const QString& startFolder) {
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    // There are no application bundles here: a player is an executable or a desktop entry.
    // A start folder that does not exist (the usual case) leaves the dialog's own default.
    dialog.setDirectory(startFolder);
    dialog.setNameFilters({QStringLiteral("Applications (*.desktop *)")});
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace kb
