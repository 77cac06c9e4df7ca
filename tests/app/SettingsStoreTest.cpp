// Settings store: loading with defaults and limits, persisting each change, presets,
// LUT menu, player, report logo and last source folder.
#include "Stores/SettingsStore.h"

#include "ScopedEnvironment.h"
#include "Support/JsonCoding.h"
#include "TempDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Works as the real record service until a test sets one of its two switches, so the same fixture
// can show both a normal record and one that cannot be made.
class ScriptedPathRecords : public PathRecordService {
public:
    // Makes create return nullopt, the same answer the real service gives for a missing or
    // relative path, without having to break the file system.
    bool failCreate = false;
    std::optional<QString> resolveTo; // when set, every record resolves here
    std::optional<QByteArray> create(const QString& path) const override {
        return failCreate ? std::nullopt : PathRecordService::create(path);
    }
    std::optional<QString> resolve(const QByteArray& record) const override {
        return resolveTo ? resolveTo : PathRecordService::resolve(record);
    }
};

// Answers at once with whatever the test put in answer, and keeps what it was asked so the test
// can check the prompt and the start folder. While answer is unset, both methods return nullopt.
class ScriptedPanel : public OpenPanel {
public:
    std::optional<QString> answer;
    // The start folder is recorded only by chooseApplication; chooseFolder leaves lastStart as it
    // was.
    QString lastPrompt, lastStart;
    std::optional<QString> chooseFolder(const QString& prompt) override {
        lastPrompt = prompt;
        return answer;
    }
    std::optional<QString> chooseApplication(const QString& prompt, const QString& start) override {
        lastPrompt = prompt;
        lastStart = start;
        return answer;
    }
};

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// The length is passed explicitly and QByteArray copies the data, so a temporary such as the
// result of dump() may be destroyed right after the call.
QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Holds everything that outlives a single store. Each call to make() acts as a fresh start of the
// program on the same settings, which is how these tests check what was really persisted. The
// stores keep callbacks into this object, so it must live longer than they do.
struct Fixture {
    // Declared first because support is initialised from it; it is also destroyed last.
    kbtest::TempDir dir;
    std::shared_ptr<MemorySettingsBackend> defaults = std::make_shared<MemorySettingsBackend>();
    std::shared_ptr<ScriptedPathRecords> records = std::make_shared<ScriptedPathRecords>();
    std::shared_ptr<ScriptedPanel> panel = std::make_shared<ScriptedPanel>();
    // The day counts handed to the prune callback, in call order.
    std::vector<std::int64_t> prunes;
    // Tests can reset this to act as a system that has no support folder.
    std::optional<QString> support = q(dir / "support");

    std::unique_ptr<SettingsStore> make() {
        SettingsStoreEnvironment env;
        env.defaults = defaults;
        env.pathRecords = records;
        env.openPanel = panel;
        env.pruneCaches = [this](std::int64_t days) { prunes.push_back(days); };
        // This folder does not exist at first, so the Resolve group stays out of the LUT menu
        // until a test writes a file there.
        env.resolveLUTFolder = q(dir / "resolve-luts");
        // Reads support at the time of the call rather than copying it now, so a later reset takes
        // effect.
        env.applicationSupportFolder = [this] { return support; };
        return std::make_unique<SettingsStore>(std::move(env));
    }
    // Built from the temporary folder and not from support, so it still gives the expected path
    // after support has been reset.
    QString managed(const char* name) const { return q(dir / "support" / "Kestrelbay" / "Branding" / name); }
};

// Collects the names of the group's own items only; items in nested groups are left out and must
// be checked group by group.
std::vector<QString> itemNames(const LUTMenuGroup& g) {
    std::vector<QString> out;
    for (const auto& i : g.items)
        out.push_back(i.name);
    return out;
}

} // namespace

TEST(SettingsStore, EmptyDatabaseGivesDefaultsAndWritesNothing) {
    Fixture f;
    const auto s = f.make();
    EXPECT_FALSE(s->lastSourcePath());
    EXPECT_FALSE(s->lastSourceBookmark());
    EXPECT_EQ(s->stillsPerClip(), 3);
    EXPECT_EQ(s->outerStillOffsetSeconds(), 0.0);
    EXPECT_EQ(s->scanDepth(), ScanDepth::balanced);
    EXPECT_EQ(s->colorConversion(), "Auto");
    EXPECT_EQ(s->reportTheme(), ReportTheme::dark);
    EXPECT_EQ(s->reportOrientation(), ReportOrientation::portrait);
    EXPECT_EQ(s->contactSheetTheme(), ReportTheme::dark);
    EXPECT_EQ(s->contactSheetOrientation(), ReportOrientation::landscape);
    for (const QString& text : {s->reportName(), s->reportDescription(), s->project(), s->director(),
                                s->dop(), s->dit(), s->reportNotes()})
        EXPECT_TRUE(text.isEmpty());
    // Each operand is an optional tested for being set, so the whole expression is false only when
    // all three are unset.
    EXPECT_FALSE(s->logoPath() || s->lutFolderPath() || s->playerAppPath());
    EXPECT_EQ(s->cacheRetentionDays(), 30);
    EXPECT_TRUE(s->disabledSDKProviderIDs().empty());
    EXPECT_EQ(s->metadataVisibility(), MetadataVisibilitySettings::defaults());
    ASSERT_EQ(s->productionPresets().size(), 1u);
    EXPECT_EQ(s->productionPresets()[0].name, "Production preset");
    EXPECT_FALSE(s->productionPresets()[0].hasRules());
    // The store makes one preset of its own when none is saved, and the selection must already
    // point to that preset's id.
    EXPECT_EQ(s->selectedProductionPresetID(), s->productionPresets()[0].id);
    // Defaults live in memory only. Writing them back here would turn every default into a stored
    // choice.
    EXPECT_EQ(f.defaults->writeCount(), 0);
}

// Feeds the store bad values and checks how each is handled: numbers are moved into their limits,
// unknown words fall back to the default, and values of the wrong kind count as absent.
TEST(SettingsStore, LoadChecks) {
    Fixture f;
    auto& d = *f.defaults;
    d.setInteger("settings.stillsPerClip", -2);
    d.setInteger("settings.cacheRetentionDays", 1000);
    // Scan depth words are matched with their letter case: "Deep" falls back to balanced here,
    // while "deep" loads as deep further down.
    d.setObject("settings.scanDepth", QStringLiteral("Deep"));
    // An empty conversion is a stored value in its own right, so it loads as empty and is not
    // replaced by "Auto".
    d.setObject("settings.colorConversion", QString(""));
    d.setObject("settings.reportOrientation", QStringLiteral("Sideways"));
    // The same unknown word goes into both orientation settings to show that each falls back to
    // its own default, portrait for the report and landscape for the contact sheet.
    d.setObject("settings.contactSheetOrientation", QStringLiteral("Sideways"));
    d.setObject("settings.reportTheme", QStringLiteral("Light"));
    d.setObject("settings.reportName", 5);                                // wrong kind: absent
    d.setObject("settings.outerStillOffsetSeconds", QStringLiteral("2")); // wrong kind: absent
    // One element that is not a string makes the whole list count as absent, so "a" is not
    // disabled either.
    d.setObject("settings.rawSDK.disabledProviderIDs", QVariantList{QStringLiteral("a"), 1});
    d.setObject("settings.metadataVisibility", QByteArray("not json"));
    // Taken after the set-up above, so the later comparison counts only what the store itself
    // writes while loading.
    const int writesBefore = d.writeCount();

    auto s = f.make();
    EXPECT_EQ(s->stillsPerClip(), 1);
    EXPECT_EQ(s->cacheRetentionDays(), 365);
    EXPECT_EQ(s->scanDepth(), ScanDepth::balanced);
    EXPECT_EQ(s->colorConversion(), "");
    EXPECT_EQ(s->reportOrientation(), ReportOrientation::portrait);
    EXPECT_EQ(s->contactSheetOrientation(), ReportOrientation::landscape);
    EXPECT_EQ(s->reportTheme(), ReportTheme::light);
    EXPECT_EQ(s->reportName(), "");
    EXPECT_EQ(s->outerStillOffsetSeconds(), 0.0);
    EXPECT_TRUE(s->disabledSDKProviderIDs().empty());
    EXPECT_EQ(s->metadataVisibility(), MetadataVisibilitySettings::defaults());
    // Bytes that cannot be parsed stay in the settings as they are; only the value in memory falls
    // back to the defaults.
    EXPECT_EQ(d.data("settings.metadataVisibility"), QByteArray("not json"));
    EXPECT_EQ(d.writeCount(), writesBefore);

    // Zero lies just below both lower limits, so each of these two loads as 1.
    d.setInteger("settings.stillsPerClip", 0);
    d.setInteger("settings.cacheRetentionDays", 0);
    d.setObject("settings.scanDepth", QStringLiteral("deep"));
    d.setObject("settings.contactSheetOrientation", QStringLiteral("Portrait"));
    s = f.make();
    EXPECT_EQ(s->stillsPerClip(), 1);
    EXPECT_EQ(s->cacheRetentionDays(), 1);
    EXPECT_EQ(s->scanDepth(), ScanDepth::deep);
    EXPECT_EQ(s->contactSheetOrientation(), ReportOrientation::portrait);
}

// One stored number is read as a double and as two integers. NaN and the infinities give the
// default everywhere. 1e300 is a valid offset but fits no qint64, so the integers fall back to 3
// and 30. 2.5 is not whole and also falls back, instead of being cut to 2. -4.0 is whole, so it is
// read and then raised to 1. 9000 is kept for stills but lowered to 365 for days.
TEST(SettingsStore, NumbersOutOfRangeOrNotFiniteLoadWithinTheirLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        QVariant stored;
        double offset; // settings.outerStillOffsetSeconds
        qint64 stills; // settings.stillsPerClip
        qint64 days;   // settings.cacheRetentionDays
    } cases[] = {
        {QVariant(std::nan("")), 0.0, 3, 30},
        {QVariant(inf), 0.0, 3, 30},
        {QVariant(-inf), 0.0, 3, 30},
        {QVariant(1e300), 1e300, 3, 30},
        {QVariant(-4.0), -4.0, 1, 1},
        {QVariant(2.5), 2.5, 3, 30},
        {QVariant::fromValue<qlonglong>(9000), 9000.0, 9000, 365},
    };
    for (const auto& c : cases) {
        // A new fixture for each row keeps the settings of one case out of the next.
        Fixture f;
        // The same value goes under all three keys, so each row compares the three ways of reading
        // it.
        for (const char* key :
             {"settings.outerStillOffsetSeconds", "settings.stillsPerClip", "settings.cacheRetentionDays"})
            f.defaults->setObject(key, c.stored);
        const auto s = f.make();
        EXPECT_EQ(s->outerStillOffsetSeconds(), c.offset) << c.stored.toString().toStdString();
        EXPECT_EQ(s->stillsPerClip(), c.stills) << c.stored.toString().toStdString();
        EXPECT_EQ(s->cacheRetentionDays(), c.days) << c.stored.toString().toStdString();
    }
}

TEST(SettingsStore, EveryChangeNotifiesThenStoresThenPersists) {
    Fixture f;
    auto s = f.make();
    std::vector<std::string> events;
    QObject::connect(s.get(), &SettingsStore::aboutToChange, [&] { events.push_back("will"); });
    QObject::connect(s.get(), &SettingsStore::stillsPerClipChanged, [&](qint64 v) {
        // Reading the store inside the handler shows the order: the signal carries the new value
        // while the getter still returns the old one, as in "stills 0 was 3".
        events.push_back("stills " + std::to_string(v) + " was " + std::to_string(s->stillsPerClip()));
    });
    // The value is already 3, yet both signals are expected: setters do not skip an unchanged
    // value.
    s->setStillsPerClip(3);
    s->setStillsPerClip(0);
    EXPECT_EQ(events, (std::vector<std::string>{"will", "stills 3 was 3", "will", "stills 0 was 3"}));
    EXPECT_EQ(f.defaults->integer("settings.stillsPerClip"), 0) << "written as assigned";
    // The lower limit is applied on loading and not on assignment, so the 0 written above comes
    // back as 1 in a new store.
    EXPECT_EQ(f.make()->stillsPerClip(), 1);

    s->setOuterStillOffsetSeconds(1.5);
    // The stored type matters, because loading treats an offset saved as text as absent.
    EXPECT_EQ(f.defaults->object("settings.outerStillOffsetSeconds")->typeId(), QMetaType::Double);
    s->setScanDepth(ScanDepth::fast);
    EXPECT_EQ(f.defaults->string("settings.scanDepth"), "fast");
    s->setContactSheetOrientation(ReportOrientation::portrait);
    EXPECT_EQ(f.defaults->string("settings.contactSheetOrientation"), "Portrait");
    s->setDop("Ann");
    EXPECT_EQ(f.defaults->string("settings.dop"), "Ann");

    s->setLutFolderPath(QStringLiteral("/luts"));
    EXPECT_TRUE(f.defaults->contains("settings.lutFolderPath"));
    // Clearing an optional setting removes its key; no empty value is left behind for the next
    // start to read.
    s->setLutFolderPath(std::nullopt);
    EXPECT_FALSE(f.defaults->contains("settings.lutFolderPath"));

    // Retention is limited on the way out: memory keeps the 500 that was assigned, while the
    // settings and the prune callback both get 365.
    s->setCacheRetentionDays(500);
    EXPECT_EQ(s->cacheRetentionDays(), 500);
    EXPECT_EQ(f.defaults->integer("settings.cacheRetentionDays"), 365);
    s->setCacheRetentionDays(-3);
    // The exact list also shows that building a store prunes nothing, since two stores were built
    // before this point.
    EXPECT_EQ(f.prunes, (std::vector<std::int64_t>{365, 1}));

    // lastSource fields persist only through rememberSource.
    s->setLastSourcePath(QStringLiteral("/x"));
    EXPECT_FALSE(f.defaults->contains("lastSourcePath"));
}

TEST(SettingsStore, ProvidersAndVisibility) {
    Fixture f;
    auto s = f.make();
    int notified = 0;
    QObject::connect(s.get(), &SettingsStore::disabledSDKProviderIDsChanged, [&] { ++notified; });
    s->setSDKProvider("b", false);
    s->setSDKProvider("a", false);
    // "b" was disabled first, but the ids are kept in a sorted set, so the stored list does not
    // depend on the order of the calls.
    EXPECT_EQ(f.defaults->stringArray("settings.rawSDK.disabledProviderIDs"), (QStringList{"a", "b"}));
    // Enabling a provider that was never disabled changes nothing in the set, yet it still sends
    // the third notification.
    s->setSDKProvider("zzz", true);
    EXPECT_EQ(notified, 3);
    EXPECT_FALSE(s->rawMetadataProviderSettings().isEnabled("a"));
    // Only disabled ids are stored, so a provider the store has never heard of counts as enabled.
    EXPECT_TRUE(s->rawMetadataProviderSettings().isEnabled("c"));
    EXPECT_TRUE(s->rawMetadataProviderSettings().sdkSearchPaths.empty());

    s->setMetadataField(MetadataDisplayField::warnings, MetadataDisplayTarget::visualReports, true);
    const auto reloaded = f.make();
    EXPECT_TRUE(reloaded->metadataVisibility().isVisible(MetadataDisplayField::warnings,
                                                         MetadataDisplayTarget::visualReports));
    // The new store must rebuild the same set from the saved list, and "zzz" must not have slipped
    // into it.
    EXPECT_EQ(reloaded->disabledSDKProviderIDs(), (std::set<std::string>{"a", "b"}));
    s->resetMetadataVisibility();
    EXPECT_EQ(f.make()->metadataVisibility(), MetadataVisibilitySettings::defaults());
}

// Covers where presets come from at start-up and how a selection that matches none of them is
// repaired.
TEST(SettingsStore, PresetLoading) {
    Fixture f;
    ProductionPreset old;
    old.name = "Legacy";
    f.defaults->setObject("settings.productionPreset", bytes(toJson(old).dump()));
    // An empty list counts as having no presets, so the store takes the single one saved under the
    // singular key.
    f.defaults->setObject("settings.productionPresets", QByteArray("[]"));
    auto s = f.make();
    ASSERT_EQ(s->productionPresets().size(), 1u);
    EXPECT_EQ(s->productionPresets()[0], old);
    // Loading from the singular key leaves that key in place.
    EXPECT_TRUE(f.defaults->contains("settings.productionPreset"));

    // One malformed element costs only that element.
    f.defaults->setObject("settings.productionPresets",
                          QByteArray(R"([{"name":"A"},{"name":"B","isEnabled":"yes"},{"name":"C"}])"));
    s = f.make();
    // B is dropped because its isEnabled is text and not a boolean. A and C load although they
    // give nothing but a name.
    ASSERT_EQ(s->productionPresets().size(), 2u);
    EXPECT_EQ(s->productionPresets()[0].name, "A");
    EXPECT_EQ(s->productionPresets()[1].name, "C");
    EXPECT_EQ(s->selectedProductionPresetID(), s->productionPresets()[0].id);

    // Each preset gets its own id on construction, which the selection checks below rely on to
    // tell a from b.
    ProductionPreset a, b;
    a.name = "A";
    b.name = "B";
    f.defaults->setObject("settings.productionPresets", bytes(encodeProductionPresets({a, b}).dump()));
    f.defaults->setObject("settings.productionPresets.selectedID",
                          QString::fromStdString(b.id.toString()).toLower());
    // The id stored in lower case still finds b, the second preset, so this cannot pass by falling
    // back to the first.
    EXPECT_EQ(f.make()->productionPreset(), b);
    f.defaults->setObject("settings.productionPresets.selectedID",
                          QString::fromStdString(Uuid::random().toString()));
    // A well-formed id that belongs to no preset selects the first one; the malformed text below
    // ends the same way.
    EXPECT_EQ(f.make()->productionPreset(), a);
    f.defaults->setObject("settings.productionPresets.selectedID", QStringLiteral("nope"));
    const int writes = f.defaults->writeCount();
    EXPECT_EQ(f.make()->productionPreset(), a);
    EXPECT_EQ(f.defaults->writeCount(), writes) << "a repaired selection is not written at start-up";
}

TEST(SettingsStore, PresetActions) {
    Fixture f;
    auto s = f.make();
    const Uuid first = s->selectedProductionPresetID();
    s->addProductionPreset();
    ASSERT_EQ(s->productionPresets().size(), 2u);
    // Adding also selects the new preset, which is why the current preset is the one checked.
    EXPECT_EQ(s->productionPreset().name, "Production preset 2");
    s->deleteSelectedProductionPreset();
    EXPECT_EQ(s->selectedProductionPresetID(), first);
    // The number comes from the presets present now and not from a counter that keeps rising, so
    // "2" is used again after the delete.
    s->addProductionPreset();
    EXPECT_EQ(s->productionPreset().name, "Production preset 2");

    ProductionPreset edited = s->productionPreset();
    edited.name = "A-cam";
    edited.isEnabled = true;
    // Edits the selected preset in place: index 1 takes the new name, and the first preset keeps
    // its position and id.
    s->setProductionPreset(edited);
    EXPECT_EQ(s->productionPresets()[1].name, "A-cam");
    EXPECT_EQ(s->productionPresets()[0].id, first);
    s->duplicateSelectedProductionPreset();
    // Duplicating selects the copy, so this second call copies the copy and the name ends in "Copy
    // Copy".
    s->duplicateSelectedProductionPreset();
    ASSERT_EQ(s->productionPresets().size(), 4u);
    EXPECT_EQ(s->productionPreset().name, "A-cam Copy Copy");
    EXPECT_TRUE(s->productionPreset().isEnabled);
    // A copy needs its own id, or selecting and deleting by id could not tell it from its source.
    EXPECT_NE(s->productionPresets()[2].id, s->productionPresets()[1].id);

    // Persisted list and selection read back equal.
    const auto reloaded = f.make();
    EXPECT_EQ(reloaded->productionPresets(), s->productionPresets());
    EXPECT_EQ(reloaded->selectedProductionPresetID(), s->selectedProductionPresetID());

    // Deleting [A, B, C] with B selected leaves [A, C] and selects A.
    s->setSelectedProductionPresetID(s->productionPresets()[2].id);
    // Here the list has four presets and index 2 is removed. The selection goes to the first
    // preset, not to a neighbour of the deleted one.
    s->deleteSelectedProductionPreset();
    EXPECT_EQ(s->productionPresets().size(), 3u);
    EXPECT_EQ(s->selectedProductionPresetID(), first);

    // Reset keeps id and position.
    s->setSelectedProductionPresetID(s->productionPresets()[1].id);
    const Uuid kept = s->selectedProductionPresetID();
    s->resetProductionPreset();
    EXPECT_EQ(s->productionPresets()[1].id, kept);
    // The reset name is the plain default without a number, even for a preset in second place.
    EXPECT_EQ(s->productionPresets()[1].name, "Production preset");
    EXPECT_FALSE(s->productionPresets()[1].isEnabled);
}

TEST(SettingsStore, DeletingWithOnlyDuplicateIdsLeavesOneValidPreset) {
    Fixture f;
    ProductionPreset a;
    a.name = "A";
    // Copying a also copies its id, so the two presets differ only in name.
    ProductionPreset b = a;
    b.name = "B";
    f.defaults->setObject("settings.productionPresets", bytes(encodeProductionPresets({a, b}).dump()));
    auto s = f.make();
    // Deletion goes by id, so it takes out both presets at once. The store must still end up with
    // one default preset that the selection points to, because the list may never be empty.
    s->deleteSelectedProductionPreset();
    ASSERT_EQ(s->productionPresets().size(), 1u);
    EXPECT_EQ(s->productionPresets()[0].id, s->selectedProductionPresetID());
    EXPECT_EQ(s->productionPreset().name, "Production preset");
    // A single preset: deleting resets it in place.
    s->setProductionPreset([&] {
        auto p = s->productionPreset();
        // Moves the preset away from its defaults, so that the reset below has something to undo.
        p.requiresTimecode = true;
        return p;
    }());
    s->deleteSelectedProductionPreset();
    EXPECT_FALSE(s->productionPreset().hasRules());
    // The shared id survived both deletions: the replacement preset took it over, and the reset in
    // place kept it.
    EXPECT_EQ(s->productionPresets()[0].id, a.id);
}

TEST(SettingsStore, LutMenu) {
    Fixture f;
    const fs::path luts = f.dir / "luts";
    // Mixes upper and lower case, numbers of different length, two files with the same base name,
    // a file that is no LUT, a hidden file and a LUT two folders down.
    for (const char* name : {"LUT 10.cube", "LUT 2.cube", "lut 1.CUBE", "Look.3dl", "Look.cube", "notes.txt",
                             ".hidden.cube", "Deep/Deeper/x.lut"})
        kbtest::writeFile(luts / name, "");
    // Holds no LUT at any depth, so no group for it may appear in the menu.
    fs::create_directories(luts / "Empty" / "Nested");
    // Points back to the top folder, so a scan that followed links without a check would never
    // end.
    fs::create_directory_symlink(luts, luts / "Deep" / "Deeper" / "loop");

    auto s = f.make();
    EXPECT_TRUE(s->lutMenuGroups().empty());
    f.panel->answer = q(luts);
    // Takes the panel's answer as the folder and stores a record for it beside the path; the
    // record matters further down.
    s->chooseLUTFolder();
    EXPECT_EQ(f.panel->lastPrompt, "Choose LUT Folder");
    const auto groups = s->lutMenuGroups(); // must come back despite the link loop
    ASSERT_EQ(groups.size(), 1u);
    const LUTMenuGroup& custom = groups[0];
    EXPECT_EQ(custom.name, "Custom LUTs");
    EXPECT_EQ(custom.path, q(luts));
    // Names lose their extension and sort without regard to case, with digits compared as numbers:
    // plain text order would put "LUT 10" before "LUT 2". The text file and the hidden file are
    // missing.
    EXPECT_EQ(itemNames(custom), (std::vector<QString>{"Look", "Look", "lut 1", "LUT 2", "LUT 10"}));
    EXPECT_TRUE(custom.items[0].path.endsWith("Look.3dl"));
    ASSERT_EQ(custom.groups.size(), 1u);
    EXPECT_EQ(custom.groups[0].name, "Deep");
    // Deep has no LUT of its own but is kept, because one lies in the folder below it.
    EXPECT_TRUE(custom.groups[0].items.empty());
    ASSERT_EQ(custom.groups[0].groups.size(), 1u);
    EXPECT_EQ(itemNames(custom.groups[0].groups[0]), std::vector<QString>{"x"});

    kbtest::writeFile(f.dir / "resolve-luts" / "r.cube", "");
    // The same store now reports the new folder, so the menu is built from the disk on each call
    // and not remembered.
    const auto both = s->lutMenuGroups();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].name, "DaVinci Resolve LUTs");
    EXPECT_EQ(both[0].path, q(f.dir / "resolve-luts"));

    // The record's location wins over the stored path.
    fs::create_directories(f.dir / "elsewhere");
    kbtest::writeFile(f.dir / "elsewhere" / "e.cube", "");
    // Changes only the path; the record made by chooseLUTFolder still resolves to the first
    // folder.
    s->setLutFolderPath(q(f.dir / "elsewhere"));
    EXPECT_EQ(s->lutMenuGroups()[1].path, q(luts));
    s->clearLUTFolder();
    EXPECT_FALSE(f.defaults->contains("settings.lutFolderBookmark"));
    // Clearing drops the path and the record together, so only the Resolve group is left.
    EXPECT_EQ(s->lutMenuGroups().size(), 1u);
}

TEST(SettingsStore, PlayerApplication) {
    Fixture f;
    auto s = f.make();
    EXPECT_EQ(s->playerAppDisplayName(), "Default App");
    EXPECT_FALSE(s->playerAppURL());
    // Without a record the choice must still be kept by its path alone, as the checks below show.
    f.records->failCreate = true;
    f.panel->answer = QStringLiteral("/Applications/Media Player.app");
    s->choosePlayerApp();
    EXPECT_EQ(f.panel->lastPrompt, "Choose Player");
    EXPECT_EQ(f.panel->lastStart, "/Applications");
    EXPECT_EQ(s->playerAppDisplayName(), "Media Player");
    EXPECT_EQ(s->playerAppURL(), QStringLiteral("/Applications/Media Player.app"));
    EXPECT_FALSE(s->playerAppBookmark());
    s->rememberPlayerApp(QStringLiteral("/usr/share/applications/org.example.Player.desktop"));
    // Only the last suffix is removed, so the dots inside the name stay.
    EXPECT_EQ(s->playerAppDisplayName(), "org.example.Player");
    s->clearPlayerApp();
    EXPECT_FALSE(f.defaults->contains("settings.playerAppPath"));
}

TEST(SettingsStore, ReportLogo) {
    Fixture f;
    auto s = f.make();
    const auto brand = kbtest::writeFile(f.dir / "Brand.PNG", "first");
    // The result tests true only when remembering failed, so EXPECT_FALSE means success here. The
    // file is copied under a fixed name with its extension in lower case: Brand.PNG becomes
    // report-logo.png.
    EXPECT_FALSE(s->rememberLogo(q(brand)));
    EXPECT_EQ(s->logoPath(), f.managed("report-logo.png"));
    EXPECT_EQ(f.defaults->string("settings.logoPath"), f.managed("report-logo.png"));
    EXPECT_FALSE(s->rememberLogo(q(kbtest::writeFile(f.dir / "brand.jpeg", "j"))));
    EXPECT_EQ(s->logoPath(), f.managed("report-logo.jpeg"));
    // A source without an extension is stored as png, and its content replaces what an earlier png
    // left there.
    EXPECT_FALSE(s->rememberLogo(q(kbtest::writeFile(f.dir / "logo", "second"))));
    EXPECT_EQ(s->logoPath(), f.managed("report-logo.png"));
    EXPECT_EQ(kbtest::readFile(f.managed("report-logo.png").toStdString()), "second");

    // Choosing the managed copy itself keeps it.
    EXPECT_FALSE(s->rememberLogo(f.managed("report-logo.png")));
    EXPECT_EQ(kbtest::readFile(f.managed("report-logo.png").toStdString()), "second");

    // A copy that fails leaves the earlier logo in place.
    EXPECT_TRUE(s->rememberLogo(q(f.dir / "missing.png")));
    EXPECT_EQ(s->logoPath(), f.managed("report-logo.png"));
    EXPECT_EQ(kbtest::readFile(f.managed("report-logo.png").toStdString()), "second");

    s->clearLogo();
    EXPECT_FALSE(s->logoPath());
    EXPECT_FALSE(QFileInfo::exists(f.managed("report-logo.png")));

    // Outside the managed folder the file is only forgotten; "Branding2" is outside.
    const auto sibling = kbtest::writeFile(f.dir / "support" / "Kestrelbay" / "Branding2" / "x.png", "x");
    s->setLogoPath(q(sibling));
    // A plain text prefix test would accept this path, since "Branding2" begins with "Branding",
    // and clearLogo would then delete a file the store does not own.
    EXPECT_FALSE(s->isManagedLogoPath(q(sibling)));
    s->clearLogo();
    EXPECT_TRUE(fs::exists(sibling));
}

// Building a store whose saved logo lies outside the managed folder copies the logo in and saves
// the new path. Unlike the other repairs made while loading, this one is written at once.
TEST(SettingsStore, LogoMigrationAtStartUp) {
    Fixture f;
    const auto old = kbtest::writeFile(f.dir / "old" / "Logo.Tiff", "tiff");
    f.defaults->setObject("settings.logoPath", q(old));
    auto s = f.make();
    EXPECT_EQ(s->logoPath(), f.managed("report-logo.tiff"));
    EXPECT_EQ(f.defaults->string("settings.logoPath"), f.managed("report-logo.tiff"));
    // The logo is copied, not moved, so the user's file stays where it was.
    EXPECT_TRUE(fs::exists(old));

    f.defaults->setObject("settings.logoPath", q(f.dir / "gone.png"));
    // When the saved file no longer exists there is nothing to copy, and the setting is left as it
    // is.
    EXPECT_EQ(f.make()->logoPath(), q(f.dir / "gone.png"));

    f.defaults->setObject("settings.logoPath", q(old));
    // Without a support folder the copy has nowhere to go, though the source file exists.
    f.support.reset();
    EXPECT_FALSE(f.make()->logoPath()) << "a failed migration drops the setting";
    EXPECT_TRUE(fs::exists(old));
}

TEST(SettingsStore, RememberSource) {
    Fixture f;
    auto s = f.make();
    const fs::path card = f.dir / "CARD_A";
    fs::create_directories(card);
    s->rememberSource(q(card));
    EXPECT_EQ(f.defaults->string("lastSourcePath"), q(card));
    const auto record = f.defaults->data("lastSourceBookmark");
    ASSERT_TRUE(record);
    // Resolving the stored bytes must lead back to the folder, which shows that the record was
    // made from the same path.
    EXPECT_EQ(f.records->resolve(*record), q(card));

    f.records->failCreate = true;
    s->rememberSource(q(f.dir / "CARD_B"));
    EXPECT_EQ(s->lastSourcePath(), q(f.dir / "CARD_B"));
    // With no new record, the path moves on to CARD_B while the record still belongs to CARD_A.
    // The two can therefore name different folders, also after a reload.
    EXPECT_EQ(f.defaults->data("lastSourceBookmark"), record);
    const auto reloaded = f.make();
    EXPECT_EQ(reloaded->lastSourcePath(), q(f.dir / "CARD_B"));
    EXPECT_EQ(reloaded->lastSourceBookmark(), record);
}

TEST(PathRecordService, CreateAndResolve) {
    kbtest::TempDir dir;
    PathRecordService records;
    EXPECT_FALSE(records.create(q(dir / "missing")));
    // A relative path is refused, since it would mean another folder once the working directory
    // changed.
    EXPECT_FALSE(records.create(QStringLiteral("relative")));
    fs::create_directories(dir / "here");
    const auto record = records.create(q(dir / "here"));
    ASSERT_TRUE(record);
    EXPECT_EQ(records.resolve(*record), q(dir / "here"));
    fs::remove(dir / "here");
    // A record resolves only while its folder exists; afterwards the answer is nullopt, the same
    // as for bytes that are no record at all.
    EXPECT_FALSE(records.resolve(*record));
    EXPECT_FALSE(records.resolve(QByteArray("junk")));
}

TEST(SettingsStore, DefaultLogoFolderIsInTheUsersDataFolder) {
    kbtest::TempDir home;
    // Must be set before the store works out its folder, because no support folder callback is
    // given here and the path comes from this variable.
    const kbtest::EnvironmentVariable dataHome("XDG_DATA_HOME", home.path().string());
    SettingsStoreEnvironment env;
    env.defaults = std::make_shared<MemorySettingsBackend>();
    SettingsStore store(std::move(env));
    EXPECT_EQ(store.managedLogoFolder(), q(home / "Kestrelbay" / "Branding"));
}
