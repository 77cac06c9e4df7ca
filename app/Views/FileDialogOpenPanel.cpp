// QFileDialog open panels.
#include "Views/FileDialogOpenPanel.h"

#include "Views/ViewText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace kb {

namespace {

QString& lastChoiceFolder() {
    static QString folder; // GUI thread only, as the dialogs
    return folder;
}

} // namespace

QString FileDialogOpenPanel::startFolder() {
    const QString& last = lastChoiceFolder();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void FileDialogOpenPanel::rememberChoice(const QString& chosen) {
    if (!chosen.isEmpty())
        lastChoiceFolder() = QFileInfo(chosen).absolutePath();
}

QString FileDialogOpenPanel::folderTitle(const QString& prompt) {
    const QString choose = QStringLiteral("Choose ");
    const QString folder = QStringLiteral(" Folder");
    QString what = prompt.trimmed();
    if (!what.startsWith(choose))
        what.prepend(choose);
    if (!what.endsWith(folder))
        what.append(folder);
    return windowTitleFor(what);
}

std::optional<QString> FileDialogOpenPanel::chooseFolder(const QString& prompt) {
    // Titled by its purpose: the dialog's own title would name the mode ("Find Directory").
    QFileDialog dialog;
    dialog.setWindowTitle(folderTitle(prompt));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDirectory(startFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    rememberChoice(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

std::optional<QString> FileDialogOpenPanel::chooseApplication(const QString& prompt,
                                                              const QString& startFolder) {
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    // There are no application bundles here: a player is an executable or a desktop entry.
    // A start folder that does not exist (the usual case) gives way to where the dialogs open.
    dialog.setDirectory(QFileInfo(startFolder).isDir() ? startFolder : FileDialogOpenPanel::startFolder());
    dialog.setNameFilters({QStringLiteral("Applications (*.desktop *)")});
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setWindowTitle(windowTitleFor(prompt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    rememberChoice(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

} // namespace kb
