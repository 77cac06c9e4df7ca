// A modal question answered with one line of text, behind an interface tests can script.
#pragma once

#include <QString>

#include <optional>

namespace kb {

struct TextPromptRequest {
    QString message;
    QString informativeText;
    QString acceptTitle;
    QString cancelTitle;
    QString placeholder;
};

class TextPrompt {
public:
    virtual ~TextPrompt() = default;
    // The typed text when the user accepts; none when the prompt is cancelled.
    virtual std::optional<QString> ask(const TextPromptRequest& request) = 0;
};

// An application-modal dialog with one empty line edit; needs a QApplication.
class DialogTextPrompt : public TextPrompt {
public:
    std::optional<QString> ask(const TextPromptRequest& request) override;
};

} // namespace kb
