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

// Answers every question as cancelled: the prompt of a store made without windows. The
// application hands its stores the dialog (Views/DialogTextPrompt.h).
class CancellingTextPrompt : public TextPrompt {
public:
    std::optional<QString> ask(const TextPromptRequest&) override { return std::nullopt; }
};

} // namespace kb
