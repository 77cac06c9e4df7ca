// The one-line text dialog.
#include "Views/DialogTextPrompt.h"

#include "Views/Theme.h"
#include "Views/ViewText.h"
#include "Views/WindowPlacement.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kb {

// Builds a fresh dialog for each question, runs it until the user answers, and returns the typed
// text or nullopt. The dialog lives on the stack and owns its widgets through the layout, so they
// go with it on return.
std::optional<QString> DialogTextPrompt::ask(const TextPromptRequest& request) {
    QDialog dialog;
    // Modality takes effect when a window is shown, so it is set before anything can show the
    // dialog.
    dialog.setWindowModality(Qt::ApplicationModal);
    openOverActiveWindow(&dialog);
    dialog.setWindowTitle(windowTitleFor(request.message));
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(request.message);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    auto* informative = new QLabel(request.informativeText);
    informative->setWordWrap(true);
    layout->addWidget(informative);
    auto* field = new QLineEdit;
    field->setPlaceholderText(request.placeholder);
    // As tall as its font needs; 220 wide for the ordinary text, wider for larger text.
    field->setFixedWidth(ui::scaledToText(220, field->font()));
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox;
    QPushButton* accept = buttons->addButton(request.acceptTitle, QDialogButtonBox::AcceptRole);
    buttons->addButton(request.cancelTitle, QDialogButtonBox::RejectRole);
    // Return in the text field then presses this button.
    accept->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Escape and closing the window count as a rejection too. Accepting an empty field returns an
    // empty string, which callers must tell apart from nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

} // namespace kb
