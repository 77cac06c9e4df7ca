// Folder-listing sidecar discovery, the match and order rules, and reading one sidecar.
#include "Services/Sidecars/DefaultSidecarMetadataProvider.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Builds small folders of files and checks which ones count as sidecars of a clip, in what order,
// and what reading one yields. Discovery looks at names only, so most files there hold a single
// "x"; parsing is tested separately with real content. names() reduces the found paths to file
// names, keeping their order, so that the temporary folder's path does not enter the comparison.
std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.filename().string());
    return out;
}

} // namespace

TEST(DefaultSidecarMetadataProvider, FindsTheClipsSidecarsInFileBrowserOrder) {
    kbtest::TempDir dir;
    // The clip itself, an unrelated note and a .tmp file are mixed in and must not be found. The
    // ".cube" file and the package files are expected although they do not carry the clip's name.
    for (const char* name : {"A001C003.mov", "A001C003.XML", "A001C003.MOV.xml", "._A001C003.xml",
                             "show.cube", "notes.txt", "A001C003.mxf.tmp", "ASSETMAP", "volindex",
                             "ASSETMAP.xml", "A001C003_10.txt", "A001C003_9.txt", "A001C003.wav"})
        kbtest::writeFile(dir / name, "x");
    // Numbers in names compare by value, so _9 comes before _10, and case is ignored, so
    // ".MOV.xml" precedes ".wav" and ".XML" follows both.
    const auto found = DefaultSidecarMetadataProvider{}.discoverSidecars(dir / "A001C003.mov");
    // ASSETMAP.xml marks an IMF package like ASSETMAP marks a DCP, so it belongs to the whole folder.
    EXPECT_EQ(names(found), (std::vector<std::string>{"._A001C003.xml", "A001C003_9.txt", "A001C003_10.txt",
                                                      "A001C003.MOV.xml", "A001C003.wav", "A001C003.XML",
                                                      "ASSETMAP", "ASSETMAP.xml", "show.cube", "volindex"}));
    // A folder that cannot be listed gives an empty list instead of an error.
    EXPECT_TRUE(DefaultSidecarMetadataProvider{}.discoverSidecars(dir / "missing" / "A.mov").empty());
}

TEST(DefaultSidecarMetadataProvider, AClipIsNeverItsOwnSidecar) {
    kbtest::TempDir dir;
    kbtest::writeFile(dir / "take.xml", "x");
    kbtest::writeFile(dir / "take.txt", "x");
    EXPECT_EQ(names(DefaultSidecarMetadataProvider{}.discoverSidecars(dir / "take.xml")),
              std::vector<std::string>{"take.txt"});
    // The extra "." makes the path differ as text from the listed one, so a plain string
    // comparison would return the clip as its own sidecar.
    EXPECT_EQ(names(DefaultSidecarMetadataProvider{}.discoverSidecars(dir / "." / "take.xml")),
              std::vector<std::string>{"take.txt"});
}

TEST(DefaultSidecarMetadataProvider, ARedClipsSegmentsShareTheClipsRmd) {
    kbtest::TempDir dir;
    // Dropping the segment number from "A001_C001_0101XX_001" leaves the name of the .RMD that
    // both segments share. The .RMD with the shorter name is not theirs, and the .xml shows that
    // the shortened name is used for .RMD files only.
    for (const char* name : {"A001_C001_0101XX_001.R3D", "A001_C001_0101XX_002.R3D", "A001_C001_0101XX.RMD",
                             "A001_C001_0101.RMD", "A001_C001_0101XX.xml"})
        kbtest::writeFile(dir / name, "x");
    for (const char* segment : {"A001_C001_0101XX_001.R3D", "A001_C001_0101XX_002.R3D"})
        EXPECT_EQ(names(DefaultSidecarMetadataProvider{}.discoverSidecars(dir / segment)),
                  std::vector<std::string>{"A001_C001_0101XX.RMD"})
            << segment;
}

TEST(DefaultSidecarMetadataProvider, ParsingChoosesTheParserByContentAndExtension) {
    kbtest::TempDir dir;
    const std::string sony =
        "<NonRealTimeMeta><Item name=\"CameraAttributes\" value=\"FX9\"/></NonRealTimeMeta>";
    const std::string cpl = "<CompositionPlaylist><Id>urn:uuid:c</Id></CompositionPlaylist>";
    struct Case {
        const char* name;
        std::string content;
        const char* type;
        bool hasText;
        std::optional<std::string> firstKey;
    };
    // Slate text and Sony XML are recognized by content even in a .txt, but a composition playlist
    // is parsed only from an .xml. The type is the extension in capitals, so "E.Xml" gives "XML"
    // and ASSETMAP gives an empty type. In F.xml the byte e9 is not valid UTF-8, so no raw text is
    // kept, yet the parser follows the declared encoding and still finds the title.
    const std::vector<Case> cases{
        {"A.txt", "slate.txt\nClip Name: A001C001\nCamera Model: MAVO", "TXT", true,
         "KinefinitySlate.Manufacturer"},
        {"B.txt", sony, "TXT", true, "SonyXML.NonRealTimeMeta"},
        {"C.txt", cpl, "TXT", true, std::nullopt},
        {"D.xml", sony, "XML", true, "SonyXML.NonRealTimeMeta"},
        {"E.Xml", cpl, "XML", true, "CPL.ID"},
        {"ASSETMAP", "<AssetMap><Id>x</Id></AssetMap>", "", true, std::nullopt},
        {"F.xml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><CompositionPlaylist><ContentTitleText>Caf\xe9"
         "</ContentTitleText></CompositionPlaylist>",
         "XML", false, "CPL.ContentTitle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = kbtest::writeFile(dir / c.name, c.content);
        const auto record = DefaultSidecarMetadataProvider{}.parseSidecar(file);
        EXPECT_EQ(record.url, file);
        EXPECT_EQ(record.type, c.type);
        EXPECT_EQ(record.rawText.has_value(), c.hasText);
        if (c.hasText)
            EXPECT_EQ(*record.rawText, c.content);
        // A record without candidates is mapped to an empty optional, which avoids calling front()
        // on an empty list.
        EXPECT_EQ(record.candidates.empty() ? std::nullopt : record.candidates.front().rawKey, c.firstKey);
        EXPECT_TRUE(record.warnings.empty());
    }
    // The Latin-1 byte e9 must come out as the two UTF-8 bytes c3 a9.
    const auto latin = DefaultSidecarMetadataProvider{}.parseSidecar(dir / "F.xml");
    ASSERT_FALSE(latin.candidates.empty());
    EXPECT_EQ(latin.candidates.front().value, "Caf\xc3\xa9");
}

TEST(DefaultSidecarMetadataProvider, UnreadableHugeAndSpecialFilesGiveAnEmptyRecord) {
    kbtest::TempDir dir;
    const auto huge = dir / "A001.wav";
    {
        // Seeking past the end and writing one byte makes a file two bytes longer than the limit
        // without writing all of its content.
        std::ofstream out(huge, std::ios::binary);
        out.seekp(std::streamoff(DefaultSidecarMetadataProvider::kMaxReadBytes) + 1);
        out.put('\0');
    }
    const auto fifo = dir / "pipe.xml";
    // Opening a pipe that has no writer would normally block, so this entry also checks that the
    // reader does not get stuck on one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto locked = kbtest::writeFile(dir / "locked.xml", "<NonRealTimeMeta/>");
    fs::permissions(locked, fs::perms::none);
    std::vector<fs::path> files{huge, fifo, dir / "gone.xml", dir.path()};
    // Root can read files despite their permission bits, so the locked file is tested only for
    // other users.
    if (::geteuid() != 0)
        files.push_back(locked);
    for (const auto& file : files) {
        const auto record = DefaultSidecarMetadataProvider{}.parseSidecar(file);
        EXPECT_FALSE(record.rawText) << file;
        EXPECT_TRUE(record.candidates.empty()) << file;
    }
    // The type comes from the name, so it is set even when the content was not read.
    EXPECT_EQ(DefaultSidecarMetadataProvider{}.parseSidecar(huge).type, "WAV");
}

TEST(SidecarMetadata, JsonRoundTripLeavesOutAnAbsentText) {
    SidecarMetadata record{
        .url = "/m/A.xml", .type = "XML", .rawText = std::nullopt, .candidates = {}, .warnings = {"w"}};
    const auto json = toJson(record);
    // A missing text leaves the key out instead of writing null, and reading it back gives an
    // equal record.
    EXPECT_FALSE(json.contains("rawText"));
    EXPECT_EQ(SidecarMetadata::fromJson(json), record);
    record.rawText = "<x/>";
    EXPECT_EQ(SidecarMetadata::fromJson(toJson(record)), record);
    // An absent raw text is allowed, as the round trip shows, so it is the missing candidates list
    // that makes this object unreadable.
    EXPECT_FALSE(SidecarMetadata::fromJson(
        nlohmann::json{{"url", "/a"}, {"type", ""}, {"warnings", nlohmann::json::array()}}));
}
