// Production preset pane.
#include "Views/ProductionPresetSettingsPane.h"

#include "Stores/SettingsStore.h"
#include "Views/BorderedButton.h"
#include "Views/IconRegistry.h"
#include "Views/LocaleNumberField.h"
#include "Views/ProductionPresetMultiSelect.h"
#include "Views/ProductionPresetOptionCatalog.h"
#include "Views/SettingsRow.h"
#include "Views/SettingsSection.h"
#include "Views/Theme.h"
#include "Views/ToggleSwitch.h"
#include "Views/ViewText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kb {

namespace catalog = ProductionPresetOptionCatalog;

namespace {

// The button has no parent yet; adding it to a layout that is installed on a widget hands it to
// that widget.
QToolButton* iconButton(const QString& objectName, const QString& symbol, const QString& tip) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(tip);
    IconRegistry::setSymbol(button, symbol);
    return button;
}

// The maker-dependent lists and the catalogue table each is offered from, in narrowing order.
struct DependentList {
    // A pointer to member names one list inside whichever preset it is applied to, so a single
    // loop can read or write all the dependent lists.
    std::vector<std::string> ProductionPreset::*field;
    const catalog::MakerTable& (*table)();
};

// refresh() picks these entries by position, 0 for models up to 3 for gamuts, so reordering them
// here means reordering its table too. setCameraManufacturers() walks the same array, so a new
// entry is narrowed without further change but is shown only once refresh() pairs it with a
// control.
const DependentList dependentLists[] = {
    {&ProductionPreset::expectedCameraModels, &catalog::cameraModelsByManufacturer},
    {&ProductionPreset::expectedCodecOrRawFormats, &catalog::codecOrRawFormatsByManufacturer},
    {&ProductionPreset::expectedGammas, &catalog::gammasByManufacturer},
    {&ProductionPreset::expectedGamuts, &catalog::gamutsByManufacturer},
};

} // namespace

// The controls never hold the preset's state. A user's edit goes through editPreset() into the
// settings store, the store's signals schedule a refresh, and refresh() writes the stored preset
// back into the controls. The connections therefore listen for signals that only user actions
// cause, or else a refresh would be stored again as an edit. The multi-selects are not in the
// initialiser list; they are created in the body and must all exist before the closing refresh()
// call.
ProductionPresetSettingsPane::ProductionPresetSettingsPane(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), picker_(new QComboBox),
      add_(iconButton(QStringLiteral("addPresetButton"), QStringLiteral("plus"),
                      QStringLiteral("Add preset"))),
      duplicate_(iconButton(QStringLiteral("duplicatePresetButton"), QStringLiteral("plus.square.on.square"),
                            QStringLiteral("Duplicate preset"))),
      delete_(iconButton(QStringLiteral("deletePresetButton"), QStringLiteral("trash"), {})),
      enabled_(new ToggleSwitch(QStringLiteral("Validate clips after scan"))), name_(new QLineEdit),
      timecode_(new ToggleSwitch(QStringLiteral("Required"))),
      audioChannels_(new LocaleNumberField(LocaleNumberField::Kind::integer)),
      reset_(new BorderedButton(QStringLiteral("Reset Production Preset"))) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    // Presets: the picker and the list's actions.
    auto* presets = new SettingsSection(QStringLiteral("Production Presets"));
    auto* presetControls = new QWidget;
    auto* presetLayout = new QHBoxLayout(presetControls);
    presetLayout->setContentsMargins(0, 0, 0, 0);
    presetLayout->setSpacing(10);
    picker_->setObjectName(QStringLiteral("presetPicker"));
    picker_->setFixedWidth(240);
    // QComboBox::activated fires only for a user's choice, so refilling the list in refresh() does
    // not select a preset. Each entry carries its preset's id as text, and an entry whose text
    // doesn't parse as an id is ignored.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (const auto id = Uuid::parse(picker_->itemData(index).toString().toStdString()))
            settings_.setSelectedProductionPresetID(*id);
    });
    // These three act on the store directly; the pane learns the outcome from the store's change
    // signals, like any other change.
    connect(add_, &QToolButton::clicked, &settings_, &SettingsStore::addProductionPreset);
    connect(duplicate_, &QToolButton::clicked, &settings_, &SettingsStore::duplicateSelectedProductionPreset);
    connect(delete_, &QToolButton::clicked, &settings_, &SettingsStore::deleteSelectedProductionPreset);
    for (QWidget* w : {static_cast<QWidget*>(picker_), static_cast<QWidget*>(add_),
                       static_cast<QWidget*>(duplicate_), static_cast<QWidget*>(delete_)})
        presetLayout->addWidget(w);
    presetLayout->addStretch(1);
    presets->addWidget(new SettingsRow(QStringLiteral("Active preset:"), presetControls));
    stack->addWidget(presets);

    // The active preset's switch and name.
    auto* preset = new SettingsSection(QStringLiteral("Production Preset"));
    enabled_->setObjectName(QStringLiteral("presetEnabledSwitch"));
    enabled_->setCheckable(true);
    // clicked, unlike toggled, is not emitted by setChecked(), so refresh() can set the switch
    // without causing an edit.
    connect(enabled_, &QAbstractButton::clicked, this,
            [this](bool on) { editPreset([on](ProductionPreset& p) { p.isEnabled = on; }); });
    preset->addWidget(new SettingsRow(QStringLiteral("Enabled:"), enabled_));
    name_->setObjectName(QStringLiteral("presetNameField"));
    name_->setPlaceholderText(QString::fromLatin1(ProductionPreset::defaultName));
    // textEdited is not emitted by setText(), which keeps refresh() from storing the name again.
    // The text is stored as typed, spaces included; only displayName() trims it.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        editPreset([name = text.toStdString()](ProductionPreset& p) { p.name = name; });
    });
    preset->addWidget(new SettingsRow(QStringLiteral("Name:"), SettingsRow::controlArea({name_}, 0, false)));
    stack->addWidget(preset);

    // Expected metadata: the makers narrow the four lists below them.
    auto* expected = new SettingsSection(QStringLiteral("Expected Metadata"));
    makers_ = new ProductionPresetMultiSelect(QStringLiteral("Camera makers"));
    makers_->setObjectName(QStringLiteral("Camera makers"));
    makers_->setOptions(catalog::cameraManufacturers());
    // The makers don't use bindList() because changing them must also prune the dependent lists in
    // the same edit.
    connect(makers_, &ProductionPresetMultiSelect::selectionEdited, this,
            [this](const QStringList& makers) { setCameraManufacturers(stdTexts(makers)); });
    expected->addWidget(new SettingsRow(QStringLiteral("Camera makers:"), makers_));
    // The four dependent lists get no options here, since their options follow the preset's
    // makers; refresh() sets them.
    models_ = bindList(QStringLiteral("Camera models"), &ProductionPreset::expectedCameraModels);
    expected->addWidget(new SettingsRow(QStringLiteral("Camera models:"), models_));
    codecs_ = bindList(QStringLiteral("Codec / RAW"), &ProductionPreset::expectedCodecOrRawFormats);
    expected->addWidget(new SettingsRow(QStringLiteral("Codec / RAW:"), codecs_));
    gammas_ = bindList(QStringLiteral("Gamma"), &ProductionPreset::expectedGammas);
    expected->addWidget(new SettingsRow(QStringLiteral("Gamma:"), gammas_));
    gamuts_ = bindList(QStringLiteral("Gamut"), &ProductionPreset::expectedGamuts);
    expected->addWidget(new SettingsRow(QStringLiteral("Gamut:"), gamuts_));
    stack->addWidget(expected);

    // Required fields.
    auto* required = new SettingsSection(QStringLiteral("Required Fields"));
    timecode_->setObjectName(QStringLiteral("timecodeRequiredSwitch"));
    timecode_->setCheckable(true);
    connect(timecode_, &QAbstractButton::clicked, this,
            [this](bool on) { editPreset([on](ProductionPreset& p) { p.requiresTimecode = on; }); });
    required->addWidget(new SettingsRow(QStringLiteral("Timecode:"), timecode_));
    auto* audio = new QWidget;
    auto* audioLayout = new QHBoxLayout(audio);
    audioLayout->setContentsMargins(0, 0, 0, 0);
    audioLayout->setSpacing(10);
    audioChannels_->setObjectName(QStringLiteral("audioChannelsField"));
    audioChannels_->setPlaceholderText(QStringLiteral("0"));
    audioChannels_->setFixedWidth(72);
    connect(audioChannels_, &LocaleNumberField::valueEdited, this,
            [this](double channels) { setRequiredAudioChannels(static_cast<qint64>(channels)); });
    auto* note = new QLabel(QStringLiteral("0 disables the rule"));
    ui::setTextStyle(note, ui::TextStyle::caption);
    ui::setForeground(note, ui::color(ui::ColorRole::secondary));
    audioLayout->addWidget(audioChannels_);
    audioLayout->addWidget(note);
    audioLayout->addStretch(1);
    required->addWidget(new SettingsRow(QStringLiteral("Audio channels:"), audio));
    software_ = bindList(QStringLiteral("Allowed software"), &ProductionPreset::allowedEncoderSoftware);
    // The software options don't depend on the makers, so they are set once here and refresh()
    // updates only the selection.
    software_->setOptions(catalog::encoderSoftware());
    required->addWidget(new SettingsRow(QStringLiteral("Allowed software:"), software_));
    stack->addWidget(required);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    reset_->setObjectName(QStringLiteral("resetPresetButton"));
    connect(reset_, &QPushButton::clicked, &settings_, &SettingsStore::resetProductionPreset);
    bottom->addWidget(reset_);
    stack->addLayout(bottom);
    stack->addStretch(1);

    // Both signals are needed: one covers changed presets, the other a switch to another preset.
    // When one action raises both, scheduleRefresh() merges them.
    connect(&settings_, &SettingsStore::productionPresetsChanged, this,
            &ProductionPresetSettingsPane::scheduleRefresh);
    connect(&settings_, &SettingsStore::selectedProductionPresetIDChanged, this,
            &ProductionPresetSettingsPane::scheduleRefresh);
    // The first fill is a direct call, so the pane shows the stored preset without waiting for the
    // event loop.
    refresh();
}

QString ProductionPresetSettingsPane::displayName(const ProductionPreset& preset) {
    const QString trimmed = qtext(preset.name).trimmed();
    return trimmed.isEmpty() ? QString::fromLatin1(ProductionPreset::defaultName) : trimmed;
}

// Makes a multi-select whose edits replace one string list of the active preset. It connects only
// the way from control to store; refresh() does the way back. The title also serves as the object
// name, so changing the visible text changes the name the widget is found by.
ProductionPresetMultiSelect*
ProductionPresetSettingsPane::bindList(const QString& title,
                                       std::vector<std::string> ProductionPreset::*field) {
    auto* select = new ProductionPresetMultiSelect(title);
    select->setObjectName(title);
    connect(select, &ProductionPresetMultiSelect::selectionEdited, this,
            [this, field](const QStringList& values) {
                // Capturing by reference is fine here because editPreset() runs the function
                // before it returns.
                editPreset([&](ProductionPreset& p) { p.*field = stdTexts(values); });
            });
    return select;
}

// Starts from the store's current preset rather than from the controls, so a refresh still pending
// can't bring old values back, and fields the edit doesn't touch keep their stored values.
void ProductionPresetSettingsPane::editPreset(const std::function<void(ProductionPreset&)>& edit) {
    ProductionPreset preset = settings_.productionPreset();
    edit(preset);
    settings_.setProductionPreset(preset);
}

void ProductionPresetSettingsPane::setRequiredAudioChannels(qint64 channels) {
    editPreset([channels](ProductionPreset& p) {
        // An empty optional means no rule: 2 is stored as 2, while 0 and -1 both clear the value,
        // which refresh() then shows as 0.
        p.requiredAudioChannels = channels > 0 ? std::optional<std::int64_t>(channels) : std::nullopt;
    });
}

// Makers and pruned lists are stored in one edit, so the store never receives new makers with the
// old lists. Values dropped here don't return when their maker is chosen again.
void ProductionPresetSettingsPane::setCameraManufacturers(const std::vector<std::string>& makers) {
    const QStringList chosen = qtexts(makers);
    editPreset([&](ProductionPreset& p) {
        p.expectedCameraManufacturers = makers;
        for (const DependentList& list : dependentLists) {
            const catalog::MakerTable& table = list.table();
            // Say maker A offers X1, maker B offers Y1, and the selection is X1, Y1 and a custom
            // Z9. Choosing only A allows X1 while X1 and Y1 are known: Y1 goes, X1 stays as
            // allowed and Z9 as unknown. With no maker chosen, filteredOptions() returns the whole
            // table and nothing is dropped.
            p.*list.field = stdTexts(catalog::filteredSelection(
                qtexts(p.*list.field), catalog::filteredOptions(table, chosen), catalog::flattened(table)));
        }
    });
}

// The store announces its changes before it keeps the new values, and one user action often
// changes both the list and the selection: the pane redraws once, after the action.
void ProductionPresetSettingsPane::scheduleRefresh() {
    // A deletion that changes both the list and the selection calls this twice; the second call
    // finds the flag set and returns.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    // The queued call runs once control is back in the event loop, when the store has kept its new
    // values. Qt discards it if the pane is destroyed first.
    QMetaObject::invokeMethod(this, &ProductionPresetSettingsPane::refresh, Qt::QueuedConnection);
}

void ProductionPresetSettingsPane::refresh() {
    // Cleared before any reading, so a change announced from here on schedules another refresh
    // instead of being swallowed.
    refreshPending_ = false;
    const std::vector<ProductionPreset>& presets = settings_.productionPresets();
    const ProductionPreset active = settings_.productionPreset();

    {
        // Clearing and refilling would emit currentIndexChanged for passing states; the block ends
        // with this scope.
        const QSignalBlocker block(picker_);
        picker_->clear();
        for (const ProductionPreset& p : presets)
            picker_->addItem(displayName(p), QString::fromStdString(p.id.toString()));
        // findData() gives -1 for an id that isn't in the list, which leaves the picker without a
        // current entry.
        picker_->setCurrentIndex(
            picker_->findData(QString::fromStdString(settings_.selectedProductionPresetID().toString())));
    }
    // With one preset left the store resets it instead of removing it, and the button says so.
    const bool removes = presets.size() >= 2;
    delete_->setToolTip(removes ? QStringLiteral("Delete preset") : QStringLiteral("Reset preset"));
    delete_->setProperty("destructive", removes);
    IconRegistry::setSymbol(delete_, QStringLiteral("trash"),
                            removes ? ui::color(ui::ColorRole::red) : QColor());

    enabled_->setChecked(active.isEnabled);
    // Each keystroke in the field comes back here through the store. Setting the same text again
    // would move the cursor to the end, so it is set only when it differs, and the comparison uses
    // the untrimmed name to let a space just typed stand.
    if (name_->text() != qtext(active.name))
        name_->setText(qtext(active.name));

    // Taken from the stored preset, and used below to narrow the options, so controls and options
    // reflect the same state.
    const QStringList makers = qtexts(active.expectedCameraManufacturers);
    makers_->setSelection(makers);
    struct Shown {
        ProductionPresetMultiSelect* select;
        const DependentList& list;
    };
    // Each control must stand beside the entry for its own field, as the loop below takes both the
    // options and the selection from that entry.
    const Shown shown[] = {{models_, dependentLists[0]},
                           {codecs_, dependentLists[1]},
                           {gammas_, dependentLists[2]},
                           {gamuts_, dependentLists[3]}};
    for (const Shown& s : shown) {
        // Options come first, so the selection is applied against the list that fits the current
        // makers.
        s.select->setOptions(catalog::filteredOptions(s.list.table(), makers));
        s.select->setSelection(qtexts(active.*s.list.field));
    }

    timecode_->setChecked(active.requiresTimecode);
    audioChannels_->setValue(static_cast<double>(active.requiredAudioChannels.value_or(0)));
    software_->setSelection(qtexts(active.allowedEncoderSoftware));
}

} // namespace kb
