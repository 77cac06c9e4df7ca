// The clip inspector: header, hero and the metadata sections.
#include "Views/ClipInspectorView.h"

#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Views/ClipInspectorHero.h"
#include "Views/ContentUnavailable.h"
#include "Views/IconRegistry.h"
#include "Views/InspectorField.h"
#include "Views/InspectorSection.h"
#include "Views/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kb {

namespace {

using F = MetadataDisplayField;

// Ties a caption to the field that supplies its value and its visibility. The label is a bare
// pointer that nothing here owns, so it must point to text that lives as long as the table, as
// string literals do.
struct Row {
    const char* label;
    F field;
};

// The field rows of the sections drawn for every clip, and of RAW / Sidecars, in order. The labels
// are the inspector's own and differ in places from the catalogue's titles.
const std::vector<std::pair<const char*, std::vector<Row>>>& fixedSections() {
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // The order of rows here is the order on screen, but the order of sections is not: build()
    // asks for each by title and puts others between them. Decode Gamma and Decode Gamut are
    // listed under both Color and RAW / Sidecars, so hiding either field removes it from both
    // places.
    static const std::vector<std::pair<const char*, std::vector<Row>>> sections{
        {"Camera",
         {{"Maker", F::cameraMaker},
          {"Model", F::cameraModel},
          {"Serial", F::cameraSerial},
          {"Recorder", F::cameraRecorder},
          {"Mode", F::cameraRecordingMode}}},
        {"Lens / Exposure",
         {{"Lens", F::lensModel},
          {"Aperture", F::lensAperture},
          {"ISO / EI", F::exposureISO},
          {"White Balance", F::exposureWhiteBalance},
          {"Tint", F::exposureTint},
          {"Shutter", F::exposureShutter},
          {"ND Filter", F::exposureND},
          {"UMID", F::exposureUMID}}},
        {"Video",
         {{"Codec", F::videoCodec},
          {"Resolution", F::videoResolution},
          {"Aspect", F::videoAspect},
          {"Desqueeze", F::videoDesqueeze},
          {"Frame rate", F::videoFrameRate},
          {"Capture FPS", F::videoCaptureFPS},
          {"Format FPS", F::videoFormatFPS},
          {"Video format", F::videoFormat},
          {"Duration", F::videoDuration}}},
        {"Timecode",
         {{"Start", F::timecodeStart},
          {"FPS", F::timecodeFPS},
          {"Source", F::timecodeSource},
          {"Confidence", F::timecodeConfidence}}},
        {"Color",
         {{"Signal", F::colorSignal},
          {"Selected Gamma", F::colorSelectedGamma},
          {"Selected Gamut", F::colorSelectedGamut},
          {"Capture Gamma", F::colorCaptureGamma},
          {"Capture Gamut", F::colorCaptureGamut},
          {"Decode Gamma", F::colorDecodeGamma},
          {"Decode Gamut", F::colorDecodeGamut},
          {"Profile", F::colorProfile},
          {"Color space", F::colorSpace},
          {"Primaries", F::colorPrimaries},
          {"Transfer", F::colorTransfer},
          {"Matrix", F::colorMatrix},
          {"Range", F::colorRange},
          {"Conversion", F::colorConversion},
          {"Confidence", F::colorConfidence},
          {"Source", F::colorSource}}},
        {"RAW / Sidecars",
         {{"RAW Format", F::rawFormat},
          {"SDK Provider", F::rawSDKProvider},
          {"SDK Status", F::rawSDKStatus},
          {"Color Science", F::rawColorScience},
          {"Decode Gamma", F::colorDecodeGamma},
          {"Decode Gamut", F::colorDecodeGamut},
          {"Embedded LUT", F::rawEmbeddedLUT},
          {"SDK Payloads", F::rawSDKPayloads},
          {"Sidecars", F::rawSidecars},
          {"SDK Warnings", F::rawSDKWarnings}}},
        {"File",
         {{"Name", F::fileName},
          {"Reel", F::fileReel},
          {"Size", F::fileSize},
          {"Created", F::fileCreated},
          {"Modified", F::fileModified},
          {"Status", F::fileStatus},
          {"Path", F::filePath}}},
    };
    return sections;
}

// Compares the text of the titles, not their pointers, and wants an exact match. A title passed by
// build() that is not spelled as in the table ends in the exception, so rename a section in both
// places together.
const std::vector<Row>& rowsOf(const char* title) {
    for (const auto& [name, rows] : fixedSections())
        if (std::string_view(name) == title)
            return rows;
    throw std::logic_error("no inspector section " + std::string(title));
}

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// One of the three is enough. A format that is present but empty does not count. This looks at the
// record alone, not at field visibility, so the section can be added even when its rows are all
// hidden.
bool hasRawSection(const ClipMetadata& clip) {
    return (clip.raw.format && !clip.raw.format->empty()) || !clip.rawMetadata.rawSDK.empty() ||
           !clip.sidecars.empty();
}

// The pane's background: the regular material.
class MaterialPane : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is looked up at each paint, so a changed palette takes effect with the next
    // repaint and no colour has to be stored.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), ui::color(ui::ColorRole::material, palette()));
    }
};

} // namespace

// noClip_, scroll_, hero_ and sectionColumn_ have no value until the body sets them, and refresh()
// uses them. The widgets are therefore built first, the signals connected next, and refresh()
// called last.
ClipInspectorView::ClipInspectorView(ScanStore& store, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), store_(store), settings_(settings), hide_(new QToolButton(this)),
      pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("clipInspector"));
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(ui::spacing::defaultPadding, ui::spacing::defaultPadding,
                                  ui::spacing::defaultPadding, ui::spacing::defaultPadding);
    auto* title = new QLabel(QStringLiteral("Details"), header);
    ui::setTextStyle(title, ui::TextStyle::headline);
    hide_->setObjectName(QStringLiteral("hideDetailsButton"));
    hide_->setAutoRaise(true);
    hide_->setToolTip(QStringLiteral("Hide details"));
    IconRegistry::setSymbol(hide_, QStringLiteral("sidebar.right"));
    headerRow->addWidget(title);
    headerRow->addStretch();
    headerRow->addWidget(hide_);
    // The button only changes the store's flag; the pane does not hide itself here.
    connect(hide_, &QToolButton::clicked, this, [this] { store_.setInspectorVisible(false); });

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);

    noClip_ = new ContentUnavailable(QStringLiteral("No Clip Selected"), QStringLiteral("film"), {}, pages_);
    noClip_->setObjectName(QStringLiteral("noClipSelected"));
    scroll_ = new QScrollArea(pages_);
    scroll_->setObjectName(QStringLiteral("inspectorScroll"));
    // The content takes the viewport's width, which suits a pane whose horizontal scroll bar is
    // switched off.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the viewport equally wide for short and long clips, so the
    // hero and the rows do not change width when sections come and go.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new MaterialPane(scroll_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(ui::spacing::defaultPadding, ui::spacing::defaultPadding,
                               ui::spacing::defaultPadding, ui::spacing::defaultPadding);
    column->setSpacing(16);
    hero_ = new ClipInspectorHero(content);
    column->addWidget(hero_);
    // The sections get a column of their own between the hero and the stretch. build() can then
    // simply append to it; appended to the outer column, they would land below the stretch.
    sectionColumn_ = new QVBoxLayout;
    sectionColumn_->setContentsMargins(0, 0, 0, 0);
    sectionColumn_->setSpacing(16);
    column->addLayout(sectionColumn_);
    column->addStretch();
    scroll_->setWidget(content);
    pages_->addWidget(noClip_);
    pages_->addWidget(scroll_);

    auto* pane = new QVBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    pane->addWidget(header);
    pane->addWidget(divider);
    pane->addWidget(pages_, 1);

    // The inspected clip's record can change without another clip being inspected, so the model's
    // signals are followed as well as the store's. Signals that change nothing shown are cheap,
    // because refreshWith() compares before it builds.
    connect(&store_, &ScanStore::inspectionChanged, this, &ClipInspectorView::refresh);
    ClipTableModel* model = store_.clipModel();
    connect(model, &QAbstractItemModel::modelReset, this, &ClipInspectorView::refresh);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ClipInspectorView::refresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ClipInspectorView::refresh);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, model](const QModelIndex& first, const QModelIndex& last) {
                // Enrichment changes one row at a time; only the inspected row matters here.
                const auto& id = store_.inspectedClipID();
                // Without an inspected clip the row is -1, which lies before any valid first row,
                // so nothing is refreshed. With rows 3 to 5 changed, an inspected row 4 refreshes
                // and a row 6 does not.
                const int row = id ? model->rowOf(*id) : -1;
                if (row >= first.row() && row <= last.row())
                    refresh();
            });
    // The settings store announces a change before it stores it: the signal's value is the new one.
    connect(&settings_, &SettingsStore::metadataVisibilityChanged, this,
            [this](const MetadataVisibilitySettings& visibility) { refreshWith(visibility); });
    // The connections only report later changes; this call shows what the stores hold already.
    refresh();
}

// Losing the clip switches the page but leaves the old section widgets in sections_ until the next
// build, so the list is withheld while they are out of sight.
QList<InspectorSection*> ClipInspectorView::sections() const {
    return showsNoClipSelected() ? QList<InspectorSection*>{} : sections_;
}

bool ClipInspectorView::showsNoClipSelected() const {
    return pages_->currentWidget() == noClip_;
}

void ClipInspectorView::refresh() {
    refreshWith(settings_.metadataVisibility());
}

// Chooses the page, then rebuilds only if the record or the visibility differs from what was last
// built. The visibility is a parameter because a settings change hands over a value the store does
// not return yet.
void ClipInspectorView::refreshWith(const MetadataVisibilitySettings& visibility) {
    const ClipMetadata* clip = store_.inspectedClip();
    if (!clip) {
        // Forgetting the record makes the next clip count as new, even if it is the same one
        // again: it is rebuilt and scrolled to the top.
        shown_.reset();
        pages_->setCurrentWidget(noClip_);
        return;
    }
    pages_->setCurrentWidget(scroll_);
    // The whole record is compared by value, so any difference its equality sees leads to a
    // rebuild. shownVisibility_ means something only while shown_ is set, which is why shown_ is
    // tested first.
    if (shown_ && *shown_ == *clip && shownVisibility_ == visibility)
        return;
    // Must be worked out before the next statement overwrites shown_, or every clip would look
    // like the same one.
    const bool sameClip = shown_ && shown_->id == clip->id;
    // A copy is kept rather than the pointer: after a change in place, a pointer would compare the
    // record with itself and the change would go unnoticed.
    shown_ = *clip;
    shownVisibility_ = visibility;
    hero_->setClip(*clip);
    build(*clip, visibility);
    // New data for the clip already on show leaves the reader's scroll position alone; only
    // another clip starts at the top.
    if (!sameClip)
        scroll_->ensureVisible(0, 0);
}

// Replaces all sections. The order of the calls below is the order on screen: the five fixed
// sections, RAW / Sidecars, Metadata Debug, Audio, File, Warnings, where those that depend on the
// clip's data may be missing.
void ClipInspectorView::build(const ClipMetadata& clip, const MetadataVisibilitySettings& visibility) {
    ++builds_;
    // Deleting a widget also takes it out of its layout and its parent, so sectionColumn_ needs no
    // clearing. The list must be emptied straight after, since it still holds the deleted
    // pointers.
    for (InspectorSection* section : sections_)
        delete section;
    sections_.clear();
    const auto visible = [&](F field) {
        return visibility.isVisible(field, MetadataDisplayTarget::detailSidebar);
    };
    // Goes into the layout and into sections_ together, which keeps the list in screen order and
    // lets the next build find and delete the section.
    const auto add = [&](const QString& title) {
        auto* section = new InspectorSection(title, scroll_->widget());
        sectionColumn_->addWidget(section);
        sections_ << section;
        return section;
    };
    const auto addFields = [&](const char* title) {
        // The section is added before any row is checked, so it keeps its title even when every
        // one of its fields is hidden.
        InspectorSection* section = add(QString::fromLatin1(title));
        for (const Row& row : rowsOf(title))
            if (visible(row.field))
                section->addRow(
                    new InspectorField(QString::fromLatin1(row.label), qtext(displayValue(row.field, clip))));
    };

    for (const char* title : {"Camera", "Lens / Exposure", "Video", "Timecode", "Color"})
        addFields(title);
    if (hasRawSection(clip))
        addFields("RAW / Sidecars");

    // Either list is enough. A clip with candidates but no conflicts shows zero for both rejected
    // candidates and conflicts.
    if (!clip.resolvedColor.candidates.empty() || !clip.conflicts.empty()) {
        // Counts and conflict lines are debugging aids: no visibility setting hides them.
        InspectorSection* debug = add(QStringLiteral("Metadata Debug"));
        // Sums over the conflicts: two conflicts that rejected 2 and 3 candidates give 5 rejected
        // candidates beside 2 conflicts.
        std::size_t rejected = 0;
        for (const auto& conflict : clip.conflicts)
            rejected += conflict.rejected.size();
        debug->addRow(new InspectorField(QStringLiteral("Candidates"),
                                         QString::number(clip.resolvedColor.candidates.size())));
        debug->addRow(new InspectorField(QStringLiteral("Rejected Candidates"), QString::number(rejected)));
        debug->addRow(
            new InspectorField(QStringLiteral("Conflicts"), QString::number(clip.conflicts.size())));
        for (const auto& conflict : clip.conflicts)
            debug->addLine(qtext(conflict.warning + ": " + conflict.reason));
    }

    InspectorSection* audio = add(QStringLiteral("Audio"));
    // The two cases obey different fields: Channels stands in only when there are no tracks. A
    // clip with tracks whose audioTracks field is hidden gets an Audio section without rows, not
    // the Channels row.
    if (clip.audioTracks.empty()) {
        if (visible(F::audioChannels))
            audio->addRow(
                new InspectorField(QStringLiteral("Channels"), qtext(displayValue(F::audioChannels, clip))));
    } else if (visible(F::audioTracks)) {
        for (const auto& track : clip.audioTracks)
            audio->addRow(new InspectorField(QStringLiteral("Track ") + QString::number(track.trackIndex),
                                             qtext(track.displaySummary())));
    }

    addFields("File");

    // One field governs both kinds of warning. Unlike the field sections, this one is added only
    // when it has at least one line, the clip's own warnings before the colour ones.
    if (visible(F::warnings) && (!clip.warnings.empty() || !clip.colorInfo.colorWarnings.empty())) {
        InspectorSection* warnings = add(QStringLiteral("Warnings"));
        for (const auto& warning : clip.warnings)
            warnings->addLine(qtext(warning));
        for (const auto& warning : clip.colorInfo.colorWarnings)
            warnings->addLine(qtext(warning));
    }
    // Children added to a shown parent stay hidden until told otherwise.
    for (InspectorSection* section : sections_)
        section->show();
}

} // namespace kb
