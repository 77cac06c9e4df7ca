// Modal choosers for a folder or an application, behind an interface tests can script.
#pragma once

#include <QString>

#include <optional>

namespace kb {

class OpenPanel {
public:
    virtual ~OpenPanel() = default;
    // One folder; none when the user cancels.
    virtual std::optional<QString> chooseFolder(const QString& prompt) = 0;
    // One application (an executable or a .desktop entry); none when the user cancels.
    virtual std::optional<QString> chooseApplication(const QString& prompt, const QString& startFolder) = 0;
};

// Answers every question as cancelled: the panel of a store made without windows. The
// application hands its stores the file dialogs (Views/FileDialogOpenPanel.h).
class CancellingOpenPanel : public OpenPanel {
public:
    std::optional<QString> chooseFolder(const QString&) override { return std::nullopt; }
    std::optional<QString> chooseApplication(const QString&, const QString&) override { return std::nullopt; }
};

} // namespace kb
