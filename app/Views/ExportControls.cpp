// The format switches and the two export buttons.
#include "Views/ExportControls.h"

#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Views/ExportButtonLabel.h"
#include "Views/FocusRing.h"
#include "Views/Theme.h"
#include "Views/ToggleSwitch.h"
#include "Views/WindowState.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kb {

namespace {

// Holds one switch per export format and the two export buttons, and keeps them in step with the
// window's chosen formats and the store's clips and export state. A switch writes to the window
// state, and signals from there and from the store lead back to refresh(), which sets checks,
// titles, enabled states and styles anew. A click goes to exportReport() or exportContactSheet(),
// which test the state again before calling the store. Arrangement is separate: layOutControls()
// and layOutFormats() rebuild the layouts around the same widgets, and two width methods measure
// arrangements without applying them.
constexpr const char* styleProperty = "buttonStyle";
constexpr int gap = 12; // between the parts, the switches and the buttons

// A button as wide as its label needs (at least 150 plus the insets), also when a large font or a
// longer title widens the label: a push button's own size hint leaves out what its layout holds.
class LabelButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Uses layout() without a test, so a button of this class needs its layout before anything
    // asks for its size; makeButton() installs it right after construction.
    QSize sizeHint() const override { return QPushButton::sizeHint().expandedTo(layout()->sizeHint()); }
    QSize minimumSizeHint() const override {
        return QPushButton::minimumSizeHint().expandedTo(layout()->minimumSize());
    }
};

// Puts the label inside a new button. The label comes without a parent and becomes the button's
// child, so it is deleted with the button.
QPushButton* makeButton(ExportButtonLabel* label, const QString& name, QWidget* parent) {
    auto* button = new LabelButton(parent);
    button->setObjectName(name);
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(14, 6, 14, 6);
    inside->addWidget(label);
    label->setParent(button);
    button->setMinimumHeight(32); // the large control size
    // 28 is the left and right insets of 14 each: a label of at least 150 makes a button of at
    // least 178.
    button->setMinimumWidth(label->minimumWidth() + 28);
    return button;
}

// The colours come from `colours`, the controls' own palette: a button's palette is rewritten by the
// style sheet set here, and reading it back would feed one styling into the next.
void setButtonStyle(QPushButton* button, ExportButtonLabel* label, bool prominent, const QPalette& colours) {
    // Recorded as a property so that buttonStyle() can answer without reading the style sheet.
    button->setProperty(styleProperty, prominent ? "prominent" : "bordered");
    if (prominent) {
        const QColor fill = ui::color(ui::ColorRole::accentFill, colours);
        // The disabled fill has an opacity of 0.45, so its name is written with the alpha part;
        // the plain colour name would drop it and give a solid fill.
        button->setStyleSheet(
            ui::accentButtonStyle(fill, {},
                                  QStringLiteral("QPushButton:disabled { background: %1; }")
                                      .arg(ui::withOpacity(fill, 0.45).name(QColor::HexArgb))));
        label->setTint(ui::color(ui::ColorRole::onAccent, colours));
    } else {
        // Clears the sheet left from an earlier prominent state, which the contact sheet button
        // goes through each time its export runs. The empty tint likewise sends the label back to
        // its primary colour.
        button->setStyleSheet({});
        label->setTint({});
    }
    FocusRing::setProminent(button, prominent);
}

// While an export runs neither button takes a click, from the pointer or the keyboard.
void setIgnoresClicks(QPushButton* button, bool ignores) {
    button->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    button->setFocusPolicy(ignores ? Qt::NoFocus : Qt::StrongFocus);
}

} // namespace

// Makes the switches and buttons first, then lays them out, then connects the signals and calls
// refresh(): the layout methods and refresh() use these widgets without testing for null. The
// store, settings and window state are references and must outlive the controls.
ExportControls::ExportControls(ScanStore& store, SettingsStore& settings, WindowState& window,
                               bool wrapsFormats, QWidget* parent)
    : QWidget(parent), store_(store), settings_(settings), window_(window), wraps_(wrapsFormats),
      formats_(new QWidget(this)) {
    setObjectName(QStringLiteral("exportControls"));
    formats_->setObjectName(QStringLiteral("formatSwitches"));
    // The table's order becomes the order of switches_ and toggles_; refresh() walks the same
    // table and counts on matching positions.
    for (const auto& entry : EnumTable<ExportFormat>::entries) {
        // The length is passed along with the data, so the text need not end in a null character.
        const QString title = QString::fromUtf8(entry.raw.data(), qsizetype(entry.raw.size()));
        auto* pair = new QWidget(formats_);
        pair->setObjectName(QStringLiteral("formatSwitch.") + title);
        auto* row = new QHBoxLayout(pair);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* label = new QLabel(title, pair);
        ui::setTextStyle(label, ui::TextStyle::callout);
        label->setMinimumWidth(label->sizeHint().width()); // never cut
        auto* toggle = new ToggleSwitch({}, pair);
        toggle->setObjectName(QStringLiteral("formatToggle.") + title);
        toggle->setControlSize(ToggleSwitch::Size::small);
        toggle->setAccessibleName(title);
        row->addWidget(label);
        row->addWidget(toggle);
        const ExportFormat format = entry.value;
        connect(toggle, &QAbstractButton::toggled, this, [this, format](bool on) {
            // Edits a copy of the set and hands it back whole, so the change goes through the
            // window state's setter. The format was captured by value because the loop's entry is
            // gone by the time a switch is used.
            auto formats = window_.exportFormats();
            if (on)
                formats.insert(format);
            else
                formats.erase(format);
            window_.setExportFormats(std::move(formats));
        });
        switches_ << pair;
        toggles_ << toggle;
    }

    reportLabel_ = new ExportButtonLabel(QStringLiteral("Report"), QStringLiteral("square.and.arrow.up"));
    reportButton_ = makeButton(reportLabel_, QStringLiteral("exportReportButton"), this);
    contactSheetLabel_ =
        new ExportButtonLabel(QStringLiteral("Contact Sheet"), QStringLiteral("rectangle.grid.2x2"));
    contactSheetButton_ = makeButton(contactSheetLabel_, QStringLiteral("exportContactSheetButton"), this);
    contactSheetButton_->setToolTip(
        QStringLiteral("Export a condensed one-still-per-clip PDF using the current theme and orientation."));
    connect(reportButton_, &QPushButton::clicked, this, &ExportControls::exportReport);
    connect(contactSheetButton_, &QPushButton::clicked, this, &ExportControls::exportContactSheet);

    layOutControls();
    layOutFormats();

    connect(&window_, &WindowState::exportFormatsChanged, this, &ExportControls::refresh);
    connect(&store_, &ScanStore::exportStateChanged, this, &ExportControls::refresh);
    // Whether there are clips decides if the buttons are enabled, so resets, insertions and
    // removals of rows each call for a refresh.
    connect(store_.clipModel(), &QAbstractItemModel::modelReset, this, &ExportControls::refresh);
    connect(store_.clipModel(), &QAbstractItemModel::rowsInserted, this, &ExportControls::refresh);
    connect(store_.clipModel(), &QAbstractItemModel::rowsRemoved, this, &ExportControls::refresh);
    refresh();
}

// Only the switches' own layout is rebuilt; the outer one holds formats_ as a single widget and
// can stay.
void ExportControls::setWrapsFormats(bool wraps) {
    if (wraps == wraps_)
        return;
    wraps_ = wraps;
    layOutFormats();
}

void ExportControls::setStacksButtons(bool stacks) {
    if (stacks == stacks_)
        return;
    stacks_ = stacks;
    layOutControls();
}

// Rebuilds the outer layout for the present stacks_. The old one has to go first, since Qt doesn't
// install a second layout on a widget that still has one.
void ExportControls::layOutControls() {
    // The same widgets move into a new layout; deleting the old one leaves them alone.
    delete layout();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(gap);
    if (stacks_)
        buttons->addStretch(1); // at the trailing edge, under the switches
    buttons->addWidget(reportButton_, 0, Qt::AlignVCenter);
    buttons->addWidget(contactSheetButton_, 0, Qt::AlignVCenter);
    // Stacked, the switches lie on a line above the buttons, half a gap apart; otherwise all share
    // one row.
    if (stacks_) {
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(gap / 2);
        lines->addWidget(formats_);
        lines->addLayout(buttons);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(gap);
        row->addWidget(formats_, 0, Qt::AlignVCenter);
        row->addLayout(buttons);
    }
    // Tells the parent's layout that the size hints may have changed, so that it measures the
    // controls again.
    updateGeometry();
}

void ExportControls::layOutFormats() {
    delete formats_->layout();
    if (wraps_) {
        auto* grid = new QGridLayout(formats_);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(gap);
        grid->setVerticalSpacing(6);
        // Fills row by row, two to a row: index 1 goes to row 0, column 1, and index 2 to row 1,
        // column 0.
        for (int i = 0; i < switches_.size(); ++i)
            grid->addWidget(switches_[i], i / 2, i % 2, Qt::AlignLeft | Qt::AlignVCenter);
        grid->setColumnStretch(2, 1); // the grid keeps to the leading edge of the free width
        formats_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        auto* row = new QHBoxLayout(formats_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(gap);
        for (QWidget* pair : switches_)
            row->addWidget(pair, 0, Qt::AlignVCenter);
        // Fixed keeps the row of switches at its hinted width, so spare width doesn't open space
        // between them; the wrapped form above may expand instead.
        formats_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    updateGeometry();
}

// The least width of the wrapped and stacked arrangement, whatever is shown now. Each of two
// columns is as wide as the wider of its two switches, which is why indexes up to 3 are read and
// at least four switches must exist. The wider of the two lines decides: buttons of 178 each need
// 178 + 12 + 178 = 368, more than two columns of 80 with their gap, 172.
int ExportControls::narrowestWidth() const {
    int formats = 0;
    for (int column = 0; column < 2; ++column)
        formats += std::max(switches_[column]->minimumSizeHint().width(),
                            switches_[column + 2]->minimumSizeHint().width());
    // A minimum set with setMinimumWidth() isn't part of the size hint, so the larger of the two
    // is taken.
    const auto width = [](const QWidget* button) {
        return button->minimumSizeHint().expandedTo(button->minimumSize()).width();
    };
    const int buttons = width(reportButton_) + gap + width(contactSheetButton_);
    return std::max(formats + gap, buttons);
}

// The preferred width for a given arrangement, worked out from the size hints without changing the
// layout, so a caller can compare arrangements before choosing one. With four switches of 60 and
// buttons of 178, one row takes 240 + 36 = 276 for the switches and 276 + 12 + 368 = 656 in all;
// wrapped and stacked it takes the larger of 132 and 368.
int ExportControls::idealWidth(bool wraps, bool stacked) const {
    int formats = 0;
    if (wraps) {
        for (int column = 0; column < 2; ++column)
            formats +=
                std::max(switches_[column]->sizeHint().width(), switches_[column + 2]->sizeHint().width());
        formats += gap;
    } else {
        for (const QWidget* pair : switches_)
            formats += pair->sizeHint().width();
        // One gap fewer than there are switches, as gaps lie only between them.
        formats += gap * int(switches_.size() - 1);
    }
    // A button's label sets its least width, which its own size hint leaves out.
    const auto width = [](const QWidget* button) {
        return button->sizeHint().expandedTo(button->minimumSize()).width();
    };
    const int buttons = width(reportButton_) + gap + width(contactSheetButton_);
    // Stacked lines share the width, so the wider one counts; side by side the widths add up with
    // a gap between.
    return stacked ? std::max(formats, buttons) : formats + gap + buttons;
}

// Gives "prominent" or "bordered" as setButtonStyle() last stored it, and an empty string for a
// button it never styled.
QString ExportControls::buttonStyle(const QPushButton* button) {
    return button->property(styleProperty).toString();
}

// Derives the whole look from the window state and the store and keeps nothing of its own, so it
// can run after any signal and as often as needed.
void ExportControls::refresh() {
    const auto& formats = window_.exportFormats();
    int i = 0;
    for (const auto& entry : EnumTable<ExportFormat>::entries) {
        // Without the block, setChecked() would emit toggled, and the handler would write a set
        // back to the window state while this loop is still bringing the switches in line with it.
        const QSignalBlocker block(toggles_[i]);
        toggles_[i++]->setChecked(formats.contains(entry.value));
    }
    const bool hasClips = !store_.clips().empty();
    const bool exporting = store_.isExporting();
    const bool reportRuns = store_.activeExportKind() == ScanStore::ExportKind::report;
    const bool sheetRuns = store_.activeExportKind() == ScanStore::ExportKind::contactSheet;

    reportLabel_->setTitle(reportRuns ? QStringLiteral("Creating Report...") : QStringLiteral("Report"));
    reportLabel_->setLoading(reportRuns);
    // Needs clips, at least one format and no other export under way. While the report itself
    // runs, exporting and reportRuns are both true, so the last part holds and the button keeps
    // its enabled look with the spinner; setIgnoresClicks() below is what stops further presses of
    // the pointer.
    reportButton_->setEnabled(hasClips && !formats.empty() && !(exporting && !reportRuns));
    setButtonStyle(reportButton_, reportLabel_, true, palette());
    setIgnoresClicks(reportButton_, exporting);

    contactSheetLabel_->setTitle(sheetRuns ? QStringLiteral("Creating Sheet...")
                                           : QStringLiteral("Contact Sheet"));
    contactSheetLabel_->setLoading(sheetRuns);
    // The chosen formats play no part here: a contact sheet can be made with every switch off.
    // While a report runs, this button is disabled.
    contactSheetButton_->setEnabled(hasClips && !(exporting && !sheetRuns));
    // Prominent only while its own export runs; at rest it is bordered beside the report button,
    // which is styled as prominent in either state.
    setButtonStyle(contactSheetButton_, contactSheetLabel_, sheetRuns, palette());
    setIgnoresClicks(contactSheetButton_, exporting);
}

// The enabled state stands for the conditions on clips and formats set in refresh(), so they
// aren't repeated here. The formats passed on are those chosen at the moment of the press.
void ExportControls::exportReport() {
    // Hit testing alone does not stop a keyboard or accessibility press: a second export would
    // overwrite the first's files while the first still reports to the same busy state.
    if (store_.isExporting() || !reportButton_->isEnabled())
        return;
    store_.exportReport(window_.exportFormats(), settings_);
}

// Guarded in the same way as the report, since both exports share the store's one busy state; no
// formats are passed.
void ExportControls::exportContactSheet() {
    if (store_.isExporting() || !contactSheetButton_->isEnabled())
        return;
    store_.exportContactSheet(settings_);
}

} // namespace kb
