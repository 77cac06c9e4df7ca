// Report pane.
#include "Views/ReportSettingsPane.h"

#include "Stores/SettingsStore.h"
#include "Views/IconRegistry.h"
#include "Views/ImageOpenPanel.h"
#include "Views/LogoWell.h"
#include "Views/SettingsRow.h"
#include "Views/SettingsSection.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kb {

// Lays out the logo, header and credits sections and binds each control to the settings store.
// Edits go straight to the store, and the store's change signals update the controls, so the pane
// keeps no copy of any setting. Text rows all come from addTextRow(), which takes the store's
// getter, setter and signal as member pointers. The logo takes its own path: chooseLogo() hands an
// image to the store, and showLogo() displays whatever path the store announces.
ReportSettingsPane::ReportSettingsPane(SettingsStore& settings, std::shared_ptr<ImageOpenPanel> imagePanel,
                                       std::function<void()> beep, QWidget* parent)
    : QWidget(parent), settings_(settings), imagePanel_(std::move(imagePanel)), beep_(std::move(beep)),
      well_(new LogoWell), clear_(new QToolButton) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    auto* branding = new SettingsSection(QStringLiteral("Branding"));
    well_->setObjectName(QStringLiteral("logoWell"));
    connect(well_, &QAbstractButton::clicked, this, &ReportSettingsPane::chooseLogo);
    clear_->setObjectName(QStringLiteral("clearLogoButton"));
    clear_->setAutoRaise(true);
    clear_->setToolTip(QStringLiteral("Clear logo"));
    IconRegistry::setSymbol(clear_, QStringLiteral("xmark.circle.fill"));
    // Goes to the store without passing through the pane; the well and this button change only
    // when logoPathChanged comes back.
    connect(clear_, &QAbstractButton::clicked, &settings_, &SettingsStore::clearLogo);
    branding->addWidget(
        new SettingsRow(QStringLiteral("Logo:"), SettingsRow::controlArea({well_, clear_}, 12)));
    stack->addWidget(branding);

    auto* header = new SettingsSection(QStringLiteral("Report Header"));
    addTextRow(header, QStringLiteral("Report name:"),
               {"reportName", &SettingsStore::reportName, &SettingsStore::setReportName,
                &SettingsStore::reportNameChanged},
               QStringLiteral("Use Source Name or Label"));
    addTextRow(header, QStringLiteral("Description:"),
               {"reportDescription", &SettingsStore::reportDescription, &SettingsStore::setReportDescription,
                &SettingsStore::reportDescriptionChanged},
               QStringLiteral("Optional"));
    stack->addWidget(header);

    auto* credits = new SettingsSection(QStringLiteral("Production Credits"));
    addTextRow(
        credits, QStringLiteral("Project:"),
        {"project", &SettingsStore::project, &SettingsStore::setProject, &SettingsStore::projectChanged},
        QStringLiteral("Optional"));
    addTextRow(
        credits, QStringLiteral("Director:"),
        {"director", &SettingsStore::director, &SettingsStore::setDirector, &SettingsStore::directorChanged},
        QStringLiteral("Optional"));
    addTextRow(credits, QStringLiteral("DOP:"),
               {"dop", &SettingsStore::dop, &SettingsStore::setDop, &SettingsStore::dopChanged},
               QStringLiteral("Optional"));
    addTextRow(credits, QStringLiteral("DIT:"),
               {"dit", &SettingsStore::dit, &SettingsStore::setDit, &SettingsStore::ditChanged},
               QStringLiteral("Optional"));
    addTextRow(credits, QStringLiteral("Notes:"),
               {"reportNotes", &SettingsStore::reportNotes, &SettingsStore::setReportNotes,
                &SettingsStore::reportNotesChanged},
               QStringLiteral("Optional"));
    stack->addWidget(credits);
    stack->addStretch(1);

    connect(&settings_, &SettingsStore::logoPathChanged, this, &ReportSettingsPane::showLogo);
    // The signal reports changes only, so the logo already stored has to be shown once by hand.
    showLogo(settings_.logoPath());
}

ReportSettingsPane::~ReportSettingsPane() {
    // The fields and the well outlive this part of the pane while QWidget deletes its children; a
    // signal one of them sends then (focus leaving a field, an input method committing) must not
    // reach the pane's handlers.
    for (const auto& entry : fields_)
        entry.second->disconnect(this);
    well_->disconnect(this);
    // This button's click is connected to the store, not to the pane, so the store is the receiver
    // to name here.
    clear_->disconnect(&settings_);
}

// Each field follows one text of the store: every keystroke is written at once, and a change
// from elsewhere is shown unless the field already holds that text (so the cursor stays put).
void ReportSettingsPane::addTextRow(SettingsSection* section, const QString& label,
                                    const TextBinding& binding, const QString& placeholder) {
    auto* field = new QLineEdit((settings_.*binding.get)());
    // The object name is the binding's name plus "Field", for example "dopField".
    field->setObjectName(QString::fromLatin1(binding.name) + QStringLiteral("Field"));
    field->setPlaceholderText(placeholder);
    // textEdited is sent for the user's typing but not for setText(), so a text shown from the
    // store is not written back to it.
    connect(field, &QLineEdit::textEdited, this,
            [store = &settings_, set = binding.set](const QString& text) { (store->*set)(text); });
    // The field is the context object, so this connection ends when the field is deleted.
    connect(&settings_, binding.changed, field, [field](const QString& text) {
        if (field->text() != text)
            field->setText(text);
    });
    // The list keeps a view of the name, not a copy, so a binding's name must outlive the pane;
    // the string literals passed by the constructor do.
    fields_.push_back({binding.name, field});
    section->addWidget(new SettingsRow(label, SettingsRow::controlArea({field}, 0, false)));
}

// Names are matched exactly and without the "Field" suffix: "dit" finds a field, "ditField" gives
// null.
QLineEdit* ReportSettingsPane::field(std::string_view name) const {
    for (const auto& [fieldName, field] : fields_)
        if (fieldName == name)
            return field;
    return nullptr;
}

void ReportSettingsPane::chooseLogo() {
    // The panel is used without a check, so the pane must be given one. No chosen image leaves the
    // current logo as it is.
    const std::optional<QString> image = imagePanel_->chooseImage();
    if (!image)
        return;
    // rememberLogo() has to stay on the left: with an empty beep_ tested first, the image would
    // never reach the store. The beep sounds only when the call's result tests true.
    if (settings_.rememberLogo(*image) && beep_)
        beep_();
}

void ReportSettingsPane::showLogo(const std::optional<QString>& path) {
    well_->setLogoPath(path);
    // With no logo there is nothing to clear, so the button is hidden.
    clear_->setVisible(path.has_value());
}

} // namespace kb
