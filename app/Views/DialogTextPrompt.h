// The one-line text question as a dialog.
#pragma once

#include "Support/TextPrompt.h"

namespace kb {

// An application-modal dialog with one empty line edit, opened over the active window; needs a
// QApplication.
class DialogTextPrompt : public TextPrompt {
public:
    std::optional<QString> ask(const TextPromptRequest& request) override;
};

} // namespace kb
