// General pane.
#include "Views/GeneralSettingsPane.h"

#include "Stores/SettingsStore.h"
#include "Views/BorderedButton.h"
#include "Views/ElidedLabel.h"
#include "Views/FocusRing.h"
#include "Views/IconRegistry.h"
#include "Views/LocaleNumberField.h"
#include "Views/SettingsRow.h"
#include "Views/SettingsSection.h"
#include "Views/SoftwareUpdateSettingsView.h"
#include "Views/Stepper.h"
#include "Views/Theme.h"
#include "Views/ViewText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kb {

namespace {

// Builds the settings page whose rows edit a SettingsStore, and keeps those rows showing what the
// store holds. Data goes round in one loop: a user's action calls a setter of the store, the store
// announces the change, scheduleRefresh queues one pass, and refresh copies the settings back into
// the controls. The handlers here write to the store and leave the controls alone, so the store
// stays the one source of what is shown. The choice lists double as lookup tables, so an entry's
// position must match between filling a picker, reading it and showing it.
const QStringList colorConversions{QStringLiteral("Auto"), QStringLiteral("RAW to Rec.709"),
                                   QStringLiteral("None"), QStringLiteral("Custom LUT")};

// Returned without a parent, so the caller has to place it in a layout. The colour is resolved
// once, here, from the application's colours at that moment.
ElidedLabel* captionLabel(const QString& objectName, Qt::TextElideMode mode, int lines) {
    auto* label = new ElidedLabel;
    label->setObjectName(objectName);
    label->setElideMode(mode);
    label->setMaxLines(lines);
    ui::setTextStyle(label, ui::TextStyle::caption);
    ui::setForeground(label, ui::color(ui::ColorRole::secondary));
    return label;
}

// The button shows only a symbol, so the tip is the one place where its action is put into words.
QToolButton* clearButton(const QString& objectName, const QString& tip) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    IconRegistry::setSymbol(button, QStringLiteral("xmark.circle.fill"));
    return button;
}

// A segment of the depth picker: the chosen one on the accent fill, the others in the button colours,
// so the choice stands out in a light and in a dark palette.
void styleSegment(QPushButton* segment) {
    // The picker's palette: the segment's own is rewritten by the style sheet set here.
    const QPalette colours = segment->parentWidget()->palette();
    // Both states draw a border of one pixel, so a segment keeps its size when it is chosen. On
    // the chosen one the border takes the fill's colour and merges with it; on the others it is
    // the palette's Mid colour.
    const bool chosen = segment->isChecked();
    const QColor face =
        chosen ? ui::color(ui::ColorRole::accentFill, colours) : colours.color(QPalette::Button);
    const QColor text =
        chosen ? ui::color(ui::ColorRole::onAccent, colours) : colours.color(QPalette::ButtonText);
    // The chosen segment is filled with the accent, on which a plain accent focus ring would not
    // show. The flag has to follow every change of the checked state, which is why it is set here
    // with the colours.
    FocusRing::setProminent(segment, chosen);
    segment->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 5px; padding: 3px 10px; }")
            .arg(face.name(), text.name(), (chosen ? face : colours.color(QPalette::Mid)).name()));
}

// A menu picker of an enumeration's cases, labelled by their raw values.
template <RawValueEnum E> QComboBox* enumPicker(const QString& objectName) {
    auto* picker = new QComboBox;
    picker->setObjectName(objectName);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Items go in by the order of allCases, with nothing skipped or put between them: caseAt turns
    // a picker's index straight back into the case at that position.
    for (const E value : allCases<E>())
        picker->addItem(qtext(rawValue(value)));
    return picker;
}

template <RawValueEnum E> void showCase(QComboBox* picker, E value) {
    // Blocked so that showing a stored value is not announced as a change of the picker. The case
    // is found by its label, so the labels must differ from one another; a label not in the list
    // gives -1, which leaves the picker without a choice.
    const QSignalBlocker block(picker);
    picker->setCurrentIndex(picker->findText(qtext(rawValue(value))));
}

template <RawValueEnum E> E caseAt(int index) {
    // The index must come from a picker filled by enumPicker with the same E. There is no range
    // check, and -1, a picker's index when nothing is chosen, must not be passed.
    return allCases<E>()[static_cast<size_t>(index)];
}

} // namespace

// The store is kept by reference and read again on each refresh, so it must outlive the pane. Most
// controls are created without a parent and get one when their row is built.
GeneralSettingsPane::GeneralSettingsPane(SettingsStore& settings, QWidget* updateSettings, QWidget* parent)
    : QWidget(parent), settings_(settings),
      stillsField_(new LocaleNumberField(LocaleNumberField::Kind::integer)),
      stillsStepper_(new Stepper(stepperMinimumStills, stepperMaximumStills)),
      offsetField_(new LocaleNumberField(LocaleNumberField::Kind::decimal)), depth_(new QButtonGroup(this)),
      depthDetail_(captionLabel(QStringLiteral("scanDepthDetail"), Qt::ElideRight, 2)),
      conversion_(new QComboBox), manageLUTs_(new BorderedButton(QStringLiteral("Manage LUTs"))),
      lutFolderName_(captionLabel(QStringLiteral("lutFolderName"), Qt::ElideMiddle, 1)),
      clearLUTFolder_(
          clearButton(QStringLiteral("clearLUTFolderButton"), QStringLiteral("Clear LUT folder"))),
      choosePlayer_(new BorderedButton(QStringLiteral("Choose Player"))),
      playerName_(captionLabel(QStringLiteral("playerName"), Qt::ElideMiddle, 1)),
      clearPlayer_(clearButton(QStringLiteral("clearPlayerButton"), QStringLiteral("Use default app"))),
      retention_(new QComboBox), reportTheme_(enumPicker<ReportTheme>(QStringLiteral("reportThemePicker"))),
      reportOrientation_(enumPicker<ReportOrientation>(QStringLiteral("reportOrientationPicker"))),
      sheetTheme_(enumPicker<ReportTheme>(QStringLiteral("contactSheetThemePicker"))),
      sheetOrientation_(enumPicker<ReportOrientation>(QStringLiteral("contactSheetOrientationPicker"))) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    auto* update = new SettingsSection(QStringLiteral("Software Update"));
    update->addWidget(
        new SettingsRow(QStringLiteral("Updates:"), SettingsRow::controlArea({updateSettings})));
    // The feed row depends on the type of the widget passed in: for one that is not a
    // SoftwareUpdateSettingsView the cast gives null and the section keeps its single row.
    if (auto* updates = qobject_cast<SoftwareUpdateSettingsView*>(updateSettings))
        update->addWidget(new SettingsRow(QStringLiteral("Release feed:"),
                                          SettingsRow::controlArea({updates->feedControls()}, 0, false)));
    stack->addWidget(update);

    // ---- Scan
    auto* scan = new SettingsSection(QStringLiteral("Scan"));
    stillsField_->setObjectName(QStringLiteral("stillsPerClipField"));
    stillsField_->setFixedWidth(72);
    connect(stillsField_, &LocaleNumberField::valueEdited, this, [this](double typed) {
        // The fraction is cut off, not rounded, so 7.9 becomes 7, and a number above
        // fieldMaximumStills is stored as that maximum. No lower limit is applied here. The
        // field's limit is separate from the stepper's range, which is given to the Stepper when
        // it is created.
        settings_.setStillsPerClip(std::min(static_cast<qint64>(typed), fieldMaximumStills));
    });
    connect(stillsStepper_, &Stepper::valueStepped, &settings_, &SettingsStore::setStillsPerClip);
    scan->addWidget(new SettingsRow(QStringLiteral("Stills per clip:"),
                                    SettingsRow::controlArea({stillsField_, stillsStepper_}, 8)));

    offsetField_->setObjectName(QStringLiteral("outerStillOffsetField"));
    offsetField_->setFixedWidth(72);
    connect(offsetField_, &LocaleNumberField::valueEdited, &settings_,
            &SettingsStore::setOuterStillOffsetSeconds);
    auto* seconds = new QLabel(QStringLiteral("seconds"));
    ui::setForeground(seconds, ui::color(ui::ColorRole::secondary));
    scan->addWidget(new SettingsRow(QStringLiteral("Offset outer stills:"),
                                    SettingsRow::controlArea({offsetField_, seconds}, 8)));

    auto* segments = new QWidget;
    segments->setObjectName(QStringLiteral("scanDepthPicker"));
    segments->setMinimumWidth(220);
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    depth_->setExclusive(true);
    // Each segment gets its parent on creation because styleSegment reads the parent's palette.
    // None is checked yet, so all start in the plain colours until the refresh at the end of the
    // constructor checks the stored depth.
    for (const ScanDepth depth : allScanDepths) {
        auto* segment = new QPushButton(qtext(title(depth)), segments);
        segment->setObjectName(QStringLiteral("scanDepth.") + qtext(rawValue(depth)));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        styleSegment(segment);
        // Listens to toggled rather than clicked: when one segment is chosen, the exclusive group
        // unchecks the previous one, which gets no click but must lose its accent fill too. It
        // also covers a segment checked from code by refresh.
        connect(segment, &QPushButton::toggled, segment, [segment] { styleSegment(segment); });
        // The enumeration's value serves as the button's id, so a click's id casts straight back
        // to a ScanDepth and refresh can find the button of the stored depth.
        depth_->addButton(segment, static_cast<int>(depth));
        segmentLayout->addWidget(segment);
    }
    // idClicked is sent for the user's clicks and not for setChecked, so refresh can check a
    // segment without writing to the store again.
    connect(depth_, &QButtonGroup::idClicked, this,
            [this](int id) { settings_.setScanDepth(static_cast<ScanDepth>(id)); });
    auto* depthArea = SettingsRow::controlArea({segments, depthDetail_}, 12, false);
    // The explanation takes the width left over beside the segments. The cast is unchecked and
    // relies on controlArea laying its widgets out in a QHBoxLayout.
    static_cast<QHBoxLayout*>(depthArea->layout())->setStretchFactor(depthDetail_, 1);
    scan->addWidget(new SettingsRow(QStringLiteral("Scan depth:"), depthArea));

    conversion_->setObjectName(QStringLiteral("colorConversionPicker"));
    conversion_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    conversion_->addItems(colorConversions);
    // activated is sent only when the user picks an entry, not when refresh sets the index. The
    // text itself is stored, not its position, so changing a wording in colorConversions means
    // that settings saved with the old one no longer match an entry.
    connect(conversion_, &QComboBox::activated, this,
            [this](int index) { settings_.setColorConversion(colorConversions.at(index)); });
    scan->addWidget(
        new SettingsRow(QStringLiteral("Color Conversion:"), SettingsRow::controlArea({conversion_})));

    manageLUTs_->setObjectName(QStringLiteral("manageLUTsButton"));
    // Neither handler touches the name or the clear button beside it; both follow in refresh once
    // the store has announced its change.
    connect(manageLUTs_, &QPushButton::clicked, &settings_, &SettingsStore::chooseLUTFolder);
    connect(clearLUTFolder_, &QToolButton::clicked, &settings_, &SettingsStore::clearLUTFolder);
    auto* lutArea = SettingsRow::controlArea({manageLUTs_, lutFolderName_, clearLUTFolder_}, 10);
    static_cast<QHBoxLayout*>(lutArea->layout())->setStretchFactor(lutFolderName_, 1);
    scan->addWidget(new SettingsRow(QStringLiteral("LUT folder:"), lutArea));

    choosePlayer_->setObjectName(QStringLiteral("choosePlayerButton"));
    connect(choosePlayer_, &QPushButton::clicked, &settings_, &SettingsStore::choosePlayerApp);
    connect(clearPlayer_, &QToolButton::clicked, &settings_, &SettingsStore::clearPlayerApp);
    auto* playerArea = SettingsRow::controlArea({choosePlayer_, playerName_, clearPlayer_}, 10);
    static_cast<QHBoxLayout*>(playerArea->layout())->setStretchFactor(playerName_, 1);
    scan->addWidget(new SettingsRow(QStringLiteral("Player app:"), playerArea));
    stack->addWidget(scan);

    // ---- Cache
    auto* cache = new SettingsSection(QStringLiteral("Cache"));
    retention_->setObjectName(QStringLiteral("retentionPicker"));
    retention_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const int days : retentionChoices)
        retention_->addItem(cacheRetentionLabel(days), days);
    connect(retention_, &QComboBox::activated, this,
            [this](int index) { settings_.setCacheRetentionDays(retention_->itemData(index).toLongLong()); });
    auto* cacheNote = new QLabel(QStringLiteral("Previews and metadata cache"));
    ui::setTextStyle(cacheNote, ui::TextStyle::caption);
    ui::setForeground(cacheNote, ui::color(ui::ColorRole::secondary));
    cache->addWidget(new SettingsRow(QStringLiteral("Delete cache after:"),
                                     SettingsRow::controlArea({retention_, cacheNote}, 10)));
    stack->addWidget(cache);

    // ---- Report defaults
    auto* defaults = new SettingsSection(QStringLiteral("Report Defaults"));
    // Report and contact sheet share the same two enumerations but have a setter each, so their
    // themes and orientations are kept apart.
    connect(reportTheme_, &QComboBox::activated, this,
            [this](int i) { settings_.setReportTheme(caseAt<ReportTheme>(i)); });
    connect(reportOrientation_, &QComboBox::activated, this,
            [this](int i) { settings_.setReportOrientation(caseAt<ReportOrientation>(i)); });
    connect(sheetTheme_, &QComboBox::activated, this,
            [this](int i) { settings_.setContactSheetTheme(caseAt<ReportTheme>(i)); });
    connect(sheetOrientation_, &QComboBox::activated, this,
            [this](int i) { settings_.setContactSheetOrientation(caseAt<ReportOrientation>(i)); });
    defaults->addWidget(
        new SettingsRow(QStringLiteral("Report theme:"), SettingsRow::controlArea({reportTheme_})));
    defaults->addWidget(new SettingsRow(QStringLiteral("Report orientation:"),
                                        SettingsRow::controlArea({reportOrientation_})));
    defaults->addWidget(
        new SettingsRow(QStringLiteral("Contact sheet theme:"), SettingsRow::controlArea({sheetTheme_})));
    defaults->addWidget(new SettingsRow(QStringLiteral("Contact sheet orientation:"),
                                        SettingsRow::controlArea({sheetOrientation_})));
    stack->addWidget(defaults);
    // Takes up spare height below the last section, so the sections stay together at the top of a
    // tall window.
    stack->addStretch(1);

    // Every change the pane shows; the store announces each before it keeps the new value.
    connect(&settings_, &SettingsStore::aboutToChange, this, &GeneralSettingsPane::scheduleRefresh);
    // Fills the controls for the first time, as no change has been announced yet. It comes after
    // the rows are built because refresh calls setVisible, and showing a widget that has no parent
    // would open it as a window of its own.
    refresh();
}

QString GeneralSettingsPane::cacheRetentionLabel(qint64 days) {
    return QString::number(days) + QStringLiteral(" days");
}

// The announcement comes before the new value is kept, so reading the store at once would show the
// old one. The queued call runs from the event loop, after the setter has returned. Several
// changes in a row, say three setters called in one handler, lead to a single refresh.
void GeneralSettingsPane::scheduleRefresh() {
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &GeneralSettingsPane::refresh, Qt::QueuedConnection);
}

void GeneralSettingsPane::refresh() {
    // Cleared before anything is read, so a change announced while the controls are being filled
    // queues another pass instead of being lost.
    refreshPending_ = false;
    const qint64 stills = settings_.stillsPerClip();
    stillsField_->setValue(static_cast<double>(stills));
    // Field and stepper get the same number, so the next step counts from what was typed and a
    // typed number that was limited is replaced by the stored one.
    stillsStepper_->setValue(stills);
    offsetField_->setValue(settings_.outerStillOffsetSeconds());

    // Checking a segment unchecks the previous one and restyles both through toggled. The stored
    // depth must be one of allScanDepths, since button() returns null for an id the group does not
    // have.
    depth_->button(static_cast<int>(settings_.scanDepth()))->setChecked(true);
    depthDetail_->setText(qtext(detail(settings_.scanDepth())));
    {
        const QSignalBlocker block(conversion_);
        // A stored conversion missing from the list gives index -1, and the picker then shows no
        // choice.
        conversion_->setCurrentIndex(static_cast<int>(colorConversions.indexOf(settings_.colorConversion())));
    }

    const std::optional<QString>& lutFolder = settings_.lutFolderPath();
    // cleanPath drops a trailing slash, after which fileName would be empty: "/media/luts/"
    // becomes "/media/luts" and shows as "luts".
    lutFolderName_->setText(lutFolder ? QFileInfo(QDir::cleanPath(*lutFolder)).fileName() : QString());
    lutFolderName_->setVisible(lutFolder.has_value());
    clearLUTFolder_->setVisible(lutFolder.has_value());
    playerName_->setText(settings_.playerAppDisplayName());
    // Only the clear button depends on a player having been chosen; the name beside it stays in
    // place and shows whatever the store gives.
    clearPlayer_->setVisible(settings_.playerAppPath().has_value());

    {
        // A stored retention that is none of the choices shows no choice.
        const QSignalBlocker block(retention_);
        const auto* choice = std::find(std::begin(retentionChoices), std::end(retentionChoices),
                                       settings_.cacheRetentionDays());
        // The position in retentionChoices is also the picker's index, as the items were added in
        // that order: a match on the third entry gives 2.
        retention_->setCurrentIndex(choice == std::end(retentionChoices)
                                        ? -1
                                        : static_cast<int>(choice - std::begin(retentionChoices)));
    }
    showCase(reportTheme_, settings_.reportTheme());
    showCase(reportOrientation_, settings_.reportOrientation());
    showCase(sheetTheme_, settings_.contactSheetTheme());
    showCase(sheetOrientation_, settings_.contactSheetOrientation());
}

} // namespace kb
