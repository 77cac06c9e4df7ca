// The folder and application choosers as QFileDialog panels.
#pragma once

#include "Support/OpenPanel.h"

namespace kb {

// QFileDialog-based panels; needs a QApplication.
class FileDialogOpenPanel : public OpenPanel {
public:
    std::optional<QString> chooseFolder(const QString& prompt) override;
    std::optional<QString> chooseApplication(const QString& prompt, const QString& startFolder) override;
};

} // namespace kb
