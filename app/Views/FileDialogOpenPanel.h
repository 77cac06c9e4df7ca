// The folder and application choosers as QFileDialog panels.
#pragma once

#include "Support/OpenPanel.h"

namespace kb {

// QFileDialog-based panels; needs a QApplication.
class FileDialogOpenPanel : public OpenPanel {
public:
    // The folder chooser's title, from the prompt its store gives (the accept button's title): what
    // the folder is for ("Export" gives "Choose Export Folder"), then the application's name.
    static QString folderTitle(const QString& prompt);

    // Where the application's file dialogs open: the folder in which the last choice of one of them
    // was made, while it exists, or else the user's home folder; never the working folder the
    // program was started from, QFileDialog's own default. Shared by every dialog of the process.
    static QString startFolder();
    // Notes a chosen file or folder: the dialogs opened after it start in the folder holding it.
    static void rememberChoice(const QString& chosen);

    std::optional<QString> chooseFolder(const QString& prompt) override;
    std::optional<QString> chooseApplication(const QString& prompt, const QString& startFolder) override;
};

} // namespace kb
