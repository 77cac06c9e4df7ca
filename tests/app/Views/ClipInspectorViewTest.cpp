// The clip inspector: its sections and rows under the detail-sidebar visibility, the Metadata
// Debug, Audio and Warnings rules, and hiding the pane.
#include "ClipViewFixtures.h"

#include "Views/ClipInspectorView.h"
#include "Views/InspectorField.h"
#include "Views/InspectorSection.h"

#include <QLabel>
#include <QToolButton>

using namespace kb;
using kbtest::ClipSession;

namespace {

// Drives a real ClipInspectorView through its store and settings and reads the result back as
// text. A test fills in a ClipMetadata, passes it to inspect(), and then compares what titles()
// and rows() find in the view's widgets with the expected lists. The view shares one store and one
// settings object with the test, so later changes to either have to reach it by themselves; no
// test asks it to refresh. The rules under test are which sections appear, which rows each keeps,
// and when a rebuild happens.
struct Inspector : ClipSession {
    // Declared in the derived struct, so it is destroyed before the base's store and settings,
    // which it was built on.
    std::unique_ptr<ClipInspectorView> view;
    ClipMetadata clip = kbtest::clipAt("/card/A001C003.MOV");

    // The base is constructed first, so store and settings already exist here. The fixed size also
    // gives the long-path test a known width to cut against.
    Inspector() {
        view = std::make_unique<ClipInspectorView>(*store, *settings);
        view->resize(380, 800);
        view->show();
    }
    // The clip has to be listed before its details are shown, because an id that no listed clip
    // has counts as no clip. Passing the member itself, as the first test does, is a plain
    // self-assignment.
    void inspect(const ClipMetadata& c) {
        clip = c;
        list({c});
        store->showDetails(c.id);
    }
    // Switches off the detail-sidebar target alone, one field at a time. Called after inspect(),
    // it also checks that a view already filled follows the settings.
    void hideAll() {
        for (auto field : allMetadataDisplayFields())
            settings->setMetadataField(field, MetadataDisplayTarget::detailSidebar, false);
    }
    // Keeps the view's own order, so comparing the list checks order as well as presence.
    QStringList titles() const {
        QStringList all;
        for (const InspectorSection* section : view->sections())
            all << section->title();
        return all;
    }
    // Returns the first section with this title, or null when there is none.
    InspectorSection* section(const QString& title) const {
        for (InspectorSection* section : view->sections())
            if (section->title() == title)
                return section;
        return nullptr;
    }
    // "label=value" per field row, and the plain lines as they are.
    QStringList rows(const QString& title) const {
        QStringList all;
        // A missing section answers with a placeholder, while a section without rows answers with
        // an empty list. A check for isEmpty() therefore also proves that the section is there.
        InspectorSection* s = section(title);
        if (!s)
            return {QStringLiteral("<no section>")};
        // Direct children only, so that the labels inside a field are not listed a second time as
        // lines of their own.
        for (QWidget* child : s->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // A child that is neither a field nor named inspectorLine is left out of the list. One
            // with that name has to be a QLabel, as the cast result is used unchecked.
            if (auto* field = qobject_cast<InspectorField*>(child))
                all << field->label() + QLatin1Char('=') + field->value();
            else if (child->objectName() == QStringLiteral("inspectorLine"))
                all << qobject_cast<QLabel*>(child)->text();
        }
        return all;
    }
};

// The sections that stay even when all their fields are hidden. RAW / Sidecars, Metadata Debug and
// Warnings are left out because they come and go.
const QStringList alwaysShown{"Camera", "Lens / Exposure", "Video", "Timecode", "Color", "Audio", "File"};

} // namespace

TEST(ClipInspectorView, ShowsNoClipSelectedWithoutAClipUnderInspection) {
    Inspector i;
    EXPECT_TRUE(i.view->showsNoClipSelected());
    i.inspect(i.clip);
    EXPECT_FALSE(i.view->showsNoClipSelected());
    i.store->setInspectedClipID(Uuid::random()); // an id no listed clip has
    EXPECT_TRUE(i.view->showsNoClipSelected());
}

TEST(ClipInspectorView, ListsTheSectionsInOrderWithTheInspectorsLabels) {
    Inspector i;
    ClipMetadata clip = i.clip;
    clip.camera.manufacturer = "Sony";
    clip.frameRate = 25;
    clip.width = 3840;
    clip.height = 2160;
    clip.sidecars = {"/card/A001C003M01.XML"};
    clip.warnings = {"Timecode missing"};
    clip.colorInfo.colorWarnings = {"Gamma guessed"};
    i.inspect(clip);
    EXPECT_EQ(i.titles(), (QStringList{"Camera", "Lens / Exposure", "Video", "Timecode", "Color",
                                       "RAW / Sidecars", "Audio", "File", "Warnings"}));
    for (const InspectorSection* section : i.view->sections())
        EXPECT_TRUE(kbtest::shown(section)) << section->title().toStdString();
    const QStringList camera = i.rows(QStringLiteral("Camera"));
    // Only the maker was set, yet all five rows are there: an unset value keeps its row and reads
    // Unknown, as Mode does.
    EXPECT_EQ(camera.size(), 5);
    EXPECT_EQ(camera.front(), QStringLiteral("Maker=Sony"));
    EXPECT_EQ(camera.back(), QStringLiteral("Mode=Unknown"));
    EXPECT_EQ(i.rows(QStringLiteral("Lens / Exposure")).size(), 8);
    const QStringList video = i.rows(QStringLiteral("Video"));
    // Asserted rather than expected, since the indexing below would run past a shorter list.
    ASSERT_EQ(video.size(), 9);
    EXPECT_EQ(video[1], QStringLiteral("Resolution=3840 x 2160"));
    EXPECT_EQ(video[4], QStringLiteral("Frame rate=25 fps"));
    EXPECT_EQ(i.rows(QStringLiteral("Timecode")).size(), 4);
    EXPECT_EQ(i.rows(QStringLiteral("Color")).size(), 16);
    const QStringList raw = i.rows(QStringLiteral("RAW / Sidecars"));
    ASSERT_EQ(raw.size(), 10);
    // The row shows the file name without its folder: /card/A001C003M01.XML becomes
    // A001C003M01.XML.
    EXPECT_EQ(raw[8], QStringLiteral("Sidecars=A001C003M01.XML"));
    EXPECT_EQ(i.rows(QStringLiteral("File")).size(), 7);
    // The clip's own warnings come first, then those of its colour info.
    EXPECT_EQ(i.rows(QStringLiteral("Warnings")), (QStringList{"Timecode missing", "Gamma guessed"}));
    // With neither tracks nor a channel count, one Channels row remains.
    EXPECT_EQ(i.rows(QStringLiteral("Audio")), QStringList{"Channels=Unknown"});
    kbtest::settle();
    kbtest::saveScreenshot(i.view.get(), QStringLiteral("clip-inspector"));
}

TEST(ClipInspectorView, HiddenFieldsLoseTheirRowsButNotTheirSections) {
    Inspector i;
    ClipMetadata clip = i.clip;
    clip.resolvedColor.candidates.resize(2);
    clip.conflicts.resize(2);
    clip.conflicts[0].warning = "Gamma differs";
    clip.conflicts[0].reason = "ffprobe and ExifTool disagree";
    // The rejected candidates are counted over the conflicts: three here and none in the second
    // make 3.
    clip.conflicts[0].rejected.resize(3);
    clip.conflicts[1].warning = "Gamut differs";
    clip.conflicts[1].reason = "sidecar wins";
    clip.warnings = {"note"};
    i.inspect(clip);
    i.hideAll();
    // Warnings is gone although the clip has a note, while Metadata Debug stays because its rows
    // outlast the hiding of every field.
    EXPECT_EQ(i.titles(), (QStringList{"Camera", "Lens / Exposure", "Video", "Timecode", "Color",
                                       "Metadata Debug", "Audio", "File"}));
    for (const QString& title : alwaysShown)
        EXPECT_TRUE(i.rows(title).isEmpty()) << title.toStdString();
    EXPECT_EQ(i.rows(QStringLiteral("Metadata Debug")),
              (QStringList{"Candidates=2", "Rejected Candidates=3", "Conflicts=2",
                           "Gamma differs: ffprobe and ExifTool disagree", "Gamut differs: sidecar wins"}));
}

TEST(ClipInspectorView, RawSectionAndDecodeRowsFollowTheClipAndOneFieldEach) {
    Inspector i;
    ClipMetadata clip = i.clip;
    clip.raw.format = "";
    i.inspect(clip);
    EXPECT_FALSE(i.titles().contains(QStringLiteral("RAW / Sidecars")));

    // The SDK metadata alone brings the section back; the format is still empty.
    clip.rawMetadata.rawSDK = {{"clip", "x"}};
    i.inspect(clip);
    ASSERT_TRUE(i.titles().contains(QStringLiteral("RAW / Sidecars")));
    i.settings->setMetadataField(MetadataDisplayField::colorDecodeGamma, MetadataDisplayTarget::detailSidebar,
                                 false);
    // One field governs the gamma row in both sections. The gamut row must survive in each, which
    // shows that only the hidden field was dropped.
    for (const char* title : {"Color", "RAW / Sidecars"}) {
        const QStringList rows = i.rows(QString::fromLatin1(title));
        EXPECT_TRUE(rows.filter(QStringLiteral("Decode Gamma=")).isEmpty()) << title;
        EXPECT_EQ(rows.filter(QStringLiteral("Decode Gamut=")).size(), 1) << title;
    }
}

TEST(ClipInspectorView, AudioShowsTracksOrTheChannelCount) {
    Inspector i;
    ClipMetadata clip = i.clip;
    // Differs on purpose from the tracks' total of 4, so a channel count shown in their place
    // would be noticed.
    clip.audioChannels = 8;
    for (int index : {1, 2}) {
        AudioTrackMetadata track;
        track.id = Uuid::random();
        track.trackIndex = index;
        track.channelCount = 2;
        clip.audioTracks.push_back(track);
    }
    i.inspect(clip);
    EXPECT_EQ(i.rows(QStringLiteral("Audio")), (QStringList{"Track 1=2 ch", "Track 2=2 ch"}));
    // Hiding the channel count leaves the track rows alone, as each has its own field.
    i.settings->setMetadataField(MetadataDisplayField::audioChannels, MetadataDisplayTarget::detailSidebar,
                                 false);
    EXPECT_EQ(i.rows(QStringLiteral("Audio")).size(), 2);
    i.settings->setMetadataField(MetadataDisplayField::audioTracks, MetadataDisplayTarget::detailSidebar,
                                 false);
    EXPECT_TRUE(i.rows(QStringLiteral("Audio")).isEmpty());

    clip.audioTracks.clear();
    i.inspect(clip);
    EXPECT_TRUE(i.rows(QStringLiteral("Audio")).isEmpty()); // channels hidden: the title alone
}

TEST(ClipInspectorView, WarningsNeedTheirFieldAndAnyNote) {
    Inspector i;
    ClipMetadata clip = i.clip;
    // The clip's own warnings stay empty, so a colour note by itself must be enough for the
    // section.
    clip.colorInfo.colorWarnings = {"Only a colour note"};
    i.inspect(clip);
    EXPECT_EQ(i.rows(QStringLiteral("Warnings")), QStringList{"Only a colour note"});
    i.settings->setMetadataField(MetadataDisplayField::warnings, MetadataDisplayTarget::detailSidebar, false);
    EXPECT_FALSE(i.titles().contains(QStringLiteral("Warnings")));
}

TEST(ClipInspectorView, RebuildsOnlyForTheInspectedClip) {
    Inspector i;
    const auto clips = i.listClips(3);
    i.store->showDetails(clips[0].id);
    // Read after showDetails(), so that only builds caused by the updates below are counted.
    const int builds = i.view->buildCount();
    i.store->updateClip(clips[2].id, [](ClipMetadata& c) { c.codec = "other"; });
    EXPECT_EQ(i.view->buildCount(), builds);
    i.store->updateClip(clips[0].id, [](ClipMetadata& c) { c.codec = "XAVC"; });
    EXPECT_EQ(i.view->buildCount(), builds + 1);
    EXPECT_EQ(i.rows(QStringLiteral("Video")).front(), QStringLiteral("Codec=XAVC"));
}

TEST(ClipInspectorView, HideDetailsOnlyHidesThePane) {
    Inspector i;
    const auto clips = i.listClips(2);
    i.store->showDetails(clips[1].id);
    EXPECT_EQ(kbtest::symbolOf(i.view->hideButton()), QStringLiteral("sidebar.right"));
    EXPECT_EQ(i.view->hideButton()->toolTip(), QStringLiteral("Hide details"));
    i.view->hideButton()->click();
    EXPECT_FALSE(i.store->isInspectorVisible());
    // Inspected clip and selection both outlive the click, so showing the pane again can return to
    // the same clip.
    EXPECT_EQ(i.store->inspectedClipID(), clips[1].id);
    EXPECT_EQ(i.store->selectedClipIDs(), std::set<Uuid>{clips[1].id});
}

TEST(ClipInspectorView, ALongValueIsCutInTheMiddleWithinFourLines) {
    Inspector i;
    ClipMetadata clip = i.clip;
    // The run of 600 letters offers no word break, so the value can neither wrap at spaces nor fit
    // in four lines.
    clip.path = "/Volumes/" + std::string(600, 'x') + "/end.MOV";
    i.inspect(clip);
    // The cut depends on the laid-out width, so the layout has to finish before the text is read.
    kbtest::settle();
    InspectorField* path = nullptr;
    for (auto* field : i.section(QStringLiteral("File"))->findChildren<InspectorField*>())
        if (field->label() == QStringLiteral("Path"))
            path = field;
    ASSERT_TRUE(path);
    const QString shown = path->valueLabel()->displayedText();
    EXPECT_TRUE(path->valueLabel()->isElided());
    // Both the start and the file name survive, so the cut lies between them.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/Vol")) && shown.endsWith(QStringLiteral("end.MOV")));
    EXPECT_EQ(path->valueLabel()->maxLines(), 4);
}
