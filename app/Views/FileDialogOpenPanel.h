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

    std::optional<QString> chooseFolder(const QString& prompt) override;
    std::optional<QString> chooseApplication(const QString& prompt, const QString& startFolder) override;
};

} // namespace kb
