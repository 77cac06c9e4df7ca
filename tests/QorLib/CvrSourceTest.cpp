// The raw frame-sequence source: finding the sequence, skipping unreadable lead frames, header checks,
// plain and HDE-coded images, sizes checked against the file, metadata and its caches, the registry.
#include "Input/CvrSource.h"
#include "CvrFrameFiles.h"
#include "ErrorCapture.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace cvr = kbtest::cvr;
using namespace QorLib;
using namespace QorLib::Input;
using QorLib::Testing::catchError;
using QorLib::Testing::errorMessage;
using QorLib::Testing::LogCapture;

// The image bytes a source hands out for frame `number`: HDE-coded frames without their HDE header.
std::vector<std::uint8_t> expectedImage(const cvr::FrameSpec& spec, std::uint64_t number) {
    // The region of an HDE frame starts with its header, which the source keeps to itself, so the
    // header is cut off before the comparison. Plain frames are compared as they are.
    std::vector<std::uint8_t> region = cvr::imageRegion(spec, number);
    if (spec.hdeType != 0)
        region.erase(region.begin(), region.begin() + cvr::kHdeHeaderSize);
    return region;
}

// Asks for the size first, because imageData() refuses a buffer that is smaller than the image.
std::vector<std::uint8_t> readImage(CvrSource& source, std::uint64_t frame) {
    std::vector<std::uint8_t> data(source.imageDataSize(frame));
    source.imageData(frame, data);
    return data;
}

// The tests start from the plain frame description and change single fields in a copy, so a
// failure can be traced to the field that was changed.
class CvrSourceTest : public ::testing::Test {
protected:
    kbtest::TempDir dir;
    cvr::FrameSpec plain;

    // The %07d is literal text here: it is the form in which the source accepts and reports a
    // sequence with seven-digit counters.
    std::string pattern(const std::string& prefix = "A001C001_") const {
        return (dir / (prefix + "%07d.cvr")).string();
    }
};

TEST_F(CvrSourceTest, FindsTheSequenceFromAFolderAPatternOrOneFile) {
    // Writes 100 frames with the counters 100 to 199.
    cvr::writeSequence(dir.path(), "A001C001_", 100, 100, plain);
    const std::string onlyFile = (dir / cvr::frameName("A001C001_", 150)).string();
    struct Case {
        std::string path;
        std::uint64_t frames;
        std::uint64_t firstNumber;
        std::string reportedPath;
    };
    // A folder and a pattern lead to the same clip and report the same pattern. A single file
    // opens as a clip of one frame under its own name, even with 99 neighbours beside it.
    for (const Case& c : {Case{dir.path().string(), 100, 100, pattern()},
                          Case{pattern(), 100, 100, pattern()}, Case{onlyFile, 1, 150, onlyFile}}) {
        SCOPED_TRACE(c.path);
        CvrSource source(c.path);
        EXPECT_EQ(source.frameCount(), c.frames);
        EXPECT_EQ(source.dynamicMetadataCount(), c.frames);
        EXPECT_EQ(source.path(), c.reportedPath);
        // Frames are asked for by index from 0, whatever the counter in the file names. In the
        // first two cases index 0 is file 100 and index 99 is file 199.
        EXPECT_EQ(readImage(source, 0), expectedImage(plain, c.firstNumber));
        EXPECT_EQ(readImage(source, c.frames - 1), expectedImage(plain, c.firstNumber + c.frames - 1));
        EXPECT_EQ(source.imageEssenceType(), ImageEssenceType::ZorvRaw);
    }
}

TEST_F(CvrSourceTest, FolderGivesAnAbsolutePatternOfItsFrameFile) {
    const fs::path sub = dir / "reel";
    cvr::writeSequence(sub, "clip_", 17, 3, plain, ".CVX");
    // The source gets a relative path and must still report an absolute one, with the extension in
    // the upper case found on disk.
    const fs::path relative = fs::relative(sub, fs::current_path());
    CvrSource source(relative.string());
    EXPECT_EQ(source.path(), (sub / "clip_%07d.CVX").string());
    EXPECT_EQ(source.frameCount(), 3u);
}

// Percent signs in folder and file names are plain characters, never formatting directives.
TEST_F(CvrSourceTest, PercentSignsInNamesStayText) {
    const fs::path folder = dir / "day%s%n";
    cvr::writeSequence(folder, "take%n%x_", 1, 4, plain);
    CvrSource source(folder.string());
    EXPECT_EQ(source.path(), (folder / "take%n%x_%07d.cvr").string());
    EXPECT_EQ(source.frameCount(), 4u);
    // The counters start at 1, so index 3 is file 4.
    EXPECT_EQ(readImage(source, 3), expectedImage(plain, 4));
}

TEST_F(CvrSourceTest, UnreadableLeadFramesAreSkippedWithAWarning) {
    // Writes the counters 10 to 19. The first two files are cut to 100 bytes, too short for a
    // header, which leaves eight readable frames.
    for (std::uint64_t n = 10; n < 20; ++n) {
        cvr::FrameSpec spec = plain;
        if (n < 12)
            spec.fileSize = 100;
        cvr::writeFrame(dir / cvr::frameName("A001C001_", n), spec, n);
    }
    // The second constructor argument silences the warning and nothing else: the unreadable frames
    // are skipped either way.
    for (const bool suppress : {false, true}) {
        LogCapture log;
        CvrSource source(pattern(), suppress);
        EXPECT_EQ(source.frameCount(), 8u);
        // Index 0 moves to the first readable file, so it now stands for counter 12.
        EXPECT_EQ(readImage(source, 0), expectedImage(plain, 12));
        const std::string warning = "[QorLib] First 2 frames of CVR/CVX clip '" + pattern() +
                                    "' not readable. Starting clip from frame with counter 12.";
        EXPECT_EQ(log.contains(LogLevel::Warning, warning), !suppress) << suppress;
    }
}

TEST_F(CvrSourceTest, FailsWithTheLastTriedFrameAfterTheErrorLine) {
    struct Case {
        std::uint64_t files;
        std::uint64_t lastTried;
    };
    // With seven files the first five are bad, and opening fails at counter 4 although 5 and 6 are
    // readable: the search gives up after five lead frames. With three files, all of them bad, it
    // ends at the last one, counter 2.
    for (const Case c : {Case{7, 4}, Case{3, 2}}) {
        kbtest::TempDir folder;
        cvr::FrameSpec bad = plain;
        bad.fileSize = 100;
        for (std::uint64_t n = 0; n < c.files; ++n)
            cvr::writeFrame(folder / cvr::frameName("A_", n), n < 5 ? bad : plain, n);
        LogCapture log;
        // The exception carries the reason for the last file tried, while the log line checked
        // below names the path that was opened. A caller needs both to see which clip and which
        // file failed.
        const std::string message =
            errorMessage([&] { CvrSource source(folder.path().string()); }, ErrorCode::INVALID_FORMAT);
        EXPECT_EQ(message, "CvrSource: file " + (folder / cvr::frameName("A_", c.lastTried)).string() +
                               " too small. Has 100 bytes, but needs at least 4K.");
        EXPECT_TRUE(log.contains(LogLevel::Error, "[QorLib] First few frames of CVR/CVX clip '" +
                                                      folder.path().string() + "' could not be read."));
    }
}

TEST_F(CvrSourceTest, RejectsHeadersThatAreNotVersionThreeFrames) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*damage)(cvr::FrameSpec&);
        ErrorCode code;
        std::string text; // followed by the file's path
    };
    const std::vector<Case> cases{
        {"magic", [](cvr::FrameSpec& s) { s.magic = "ABCD"; }, ErrorCode::INVALID_FORMAT,
         "Invalid Header: missing ZORV_MAGIC marker from "},
        {"byte order", [](cvr::FrameSpec& s) { s.byteOrder = 0x12345678; }, ErrorCode::INVALID_FORMAT,
         "Invalid Header: unsupported ByteOrder from "},
        {"header size", [](cvr::FrameSpec& s) { s.headerSize = 2048; }, ErrorCode::INVALID_FORMAT,
         "Invalid Header: unexpected HeaderSize: 2048 from "},
        {"version", [](cvr::FrameSpec& s) { s.version = 2; }, ErrorCode::INVALID_FORMAT,
         "Invalid Header: unsupported VersionNumber 2, must be 3. From "},
        {"camera 1", [](cvr::FrameSpec& s) { s.cameraType = 1; }, ErrorCode::INVALID_FORMAT,
         "Invalid Header: invalid CameraTypeID 1, must be between 2 and 9. From "},
        {"camera 10", [](cvr::FrameSpec& s) { s.cameraType = 10; }, ErrorCode::INVALID_FORMAT,
         "Invalid Header: invalid CameraTypeID 10, must be between 2 and 9. From "},
        {"content info", [](cvr::FrameSpec& s) { s.contentInfoVersion = 3; }, ErrorCode::UNKNOWN_ERROR,
         "Unsupported imageContentInfo.Version '3'. From "},
        // "HXAQ" as a little-endian number.
        {"HDE tag",
         [](cvr::FrameSpec& s) {
             // The type must be set as well, because a frame has an HDE header, and with it a tag,
             // just when its type is not 0.
             s.hdeType = 1;
             s.hdeTag = "HXAQ";
         },
         ErrorCode::INVALID_VALUE, "CvrSource: invalid HDE header from "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cvr::FrameSpec spec = plain;
        c.damage(spec);
        // The case name goes into the file name, so the files of the cases do not overwrite each
        // other in the shared folder. Each file is opened by its own path, so its neighbours play
        // no part.
        const fs::path file = cvr::writeFrame(dir / (std::string(c.name) + "_0000001.cvr"), spec, 1);
        const std::string message = errorMessage([&] { CvrSource source(file.string()); }, c.code);
        // In this table INVALID_VALUE belongs to the tag case alone, whose message ends with the
        // tag as a number. The bytes 48 58 41 51 read low byte first give 0x51415848, which is
        // 1363236936.
        const std::string suffix = c.code == ErrorCode::INVALID_VALUE ? ": 1363236936" : "";
        EXPECT_EQ(message, c.text + file.string() + suffix);
    }
}

TEST_F(CvrSourceTest, SequencesThatCannotBeFoundFail) {
    cvr::writeSequence(dir / "gap", "G_", 0, 3, plain);
    // The two calls write the counters 0 to 2 and 4 to 5, so 3 is missing.
    cvr::writeSequence(dir / "gap", "G_", 4, 2, plain);
    const std::string emptyFolder = (dir / "empty").string();
    fs::create_directories(emptyFolder);
    struct Case {
        std::string path;
        ErrorCode code;
        std::string text;
    };
    // The kinds of failure stay apart: a gap is an invalid state, a folder or pattern without
    // frames is an invalid format, and a folder that does not exist is an input/output error.
    for (const Case& c :
         {Case{(dir / "gap").string(), ErrorCode::INVALID_STATE,
               "There are missing files in the sequence " + (dir / "gap/G_%07d.cvr").string()},
          Case{emptyFolder, ErrorCode::INVALID_FORMAT, "CvrSource cannot be created for " + emptyFolder},
          Case{(dir / "none_%07d.cvr").string(), ErrorCode::INVALID_FORMAT, "CvrSource cannot be created"},
          Case{(dir / "missing/M_%07d.cvr").string(), ErrorCode::FILE_IO_ERROR,
               "CvrSource: cannot list the frames of "}}) {
        SCOPED_TRACE(c.path);
        // rfind with position 0 can match just at the start, so this checks that the message
        // begins with the expected text.
        EXPECT_EQ(errorMessage([&] { CvrSource source(c.path); }, c.code).rfind(c.text, 0), 0u);
    }
}

TEST_F(CvrSourceTest, HdeFramesHandOutTheCodedPictureWithoutTheirHeader) {
    // Runs three HDE types against three codings, nine sequences in all, each in a folder of its
    // own.
    for (const std::uint8_t type : {std::uint8_t{1}, std::uint8_t{0x42}, std::uint8_t{0x44}}) {
        for (const cvr::Coding coding :
             {cvr::Coding::Packed12, cvr::Coding::Packed12Reverse, cvr::Coding::Packed13}) {
            kbtest::TempDir folder;
            cvr::FrameSpec hde = plain;
            hde.hdeType = type;
            hde.coding = coding;
            cvr::writeSequence(folder.path(), "H_", 0, 3, hde, ".cvx");
            CvrSource source(folder.path().string());
            EXPECT_EQ(source.imageEssenceType(), ImageEssenceType::ZorvRawHde);
            // The 24 bytes taken off are the HDE header. The size must agree with the bytes that
            // imageData() delivers, or buffers sized by it would not fit the picture.
            EXPECT_EQ(source.imageDataSize(1), cvr::imageRegion(hde, 1).size() - 24);
            EXPECT_EQ(readImage(source, 2), expectedImage(hde, 2));
            StaticMetadata metadata;
            // The call just has to return without an exception; the values are not looked at here.
            source.staticMetadata(metadata);
        }
    }
}

TEST_F(CvrSourceTest, ImageRegionIsCheckedBeforeAnythingIsRead) {
    struct Case {
        const char* name;
        void (*damage)(cvr::FrameSpec&);
        bool sizeFails; // imageDataSize fails too, not only imageData
        ErrorCode code;
        std::string text;
    };
    // The plain picture takes 3072 bytes from offset 4096 and ends at 7168. A file cut to 5000
    // bytes holds no more than 904 of them, so the size check has to reject it.
    const std::vector<Case> cases{
        {"offset 8192", [](cvr::FrameSpec& s) { s.imageOffset = 8192; }, false, ErrorCode::INVALID_VALUE,
         "CvrSource: read image offset too small: 8192 < 4096"},
        // Below its own 24-byte header, an HDE size would wrap to about 4 GiB.
        {"HDE size 10",
         [](cvr::FrameSpec& s) {
             // In 32 unsigned bits, 10 minus 24 is 4294967282, which is why the size has to be
             // compared with the header before the subtraction.
             s.hdeType = 0x44;
             s.imageSize = 10;
         },
         true, ErrorCode::INVALID_FORMAT, "cannot hold the 24-byte HDE header"},
        {"size past the end", [](cvr::FrameSpec& s) { s.imageSize = 0xFFFFFF00; }, true,
         ErrorCode::INVALID_FORMAT, "runs past the end of the"},
        {"file cut short", [](cvr::FrameSpec& s) { s.fileSize = 5000; }, true, ErrorCode::INVALID_FORMAT,
         "(offset 4096, size 3072) runs past the end of the 5000-byte file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kbtest::TempDir folder;
        cvr::FrameSpec spec = plain;
        c.damage(spec);
        // Frame 0 stays whole so that opening succeeds and the damage in frame 1 is met when that
        // frame is read. It takes over the HDE type, so both frames are of the same kind.
        cvr::FrameSpec first = plain;
        first.hdeType = spec.hdeType;
        cvr::writeFrame(folder / "F_0000000.cvr", first, 0);
        cvr::writeFrame(folder / "F_0000001.cvr", spec, 1);
        CvrSource source(folder.path().string());
        // Far larger than the 3072-byte picture, so a buffer that is too small cannot be the
        // reason for the errors expected here.
        std::vector<std::uint8_t> buffer(64 * 1024, 0xAB);
        EXPECT_NE(errorMessage([&] { source.imageData(1, buffer); }, c.code).find(c.text), std::string::npos);
        // Where the stored size itself is wrong, asking for it must fail as well. Otherwise a
        // caller would allocate a buffer from a number that the file cannot back.
        if (c.sizeFails) {
            EXPECT_EQ(catchError([&] { source.imageDataSize(1); }).errorCode(), c.code);
        }
    }
    kbtest::TempDir folder;
    cvr::writeSequence(folder.path(), "F_", 0, 2, plain);
    CvrSource source(folder.path().string());
    // One byte short of the image, the closest size that has to be refused.
    std::vector<std::uint8_t> small(source.imageDataSize(0) - 1);
    EXPECT_EQ(errorMessage([&] { source.imageData(0, small); }, ErrorCode::INVALID_ARGUMENT),
              "CvrSource: data.size too small for image data: 3071 < 3072");
    // A larger buffer keeps its bytes beyond the image.
    std::vector<std::uint8_t> large(4000, 0xAB);
    source.imageData(1, large);
    // The image fills the indexes 0 to 3071, so 3072 is the first byte that must keep its old
    // value.
    EXPECT_EQ(large[3072], 0xAB);
    EXPECT_TRUE(std::equal(large.begin(), large.begin() + 3072, expectedImage(plain, 1).begin()));
}

TEST_F(CvrSourceTest, StaticMetadataCarriesTheLookBlock) {
    // The look block is switched on in a copy, and the damaged files further down start from that
    // copy, so their one difference is the stored size.
    cvr::FrameSpec look = plain;
    look.look = true;
    cvr::writeSequence(dir.path(), "L_", 0, 3, look);
    CvrSource source(dir.path().string());
    StaticMetadata metadata;
    source.staticMetadata(metadata);
    ASSERT_EQ(metadata.color->lut3D.size(), 1u);
    EXPECT_EQ(metadata.color->lut3D[0].lut3DMeshPoints, 33u);
    EXPECT_EQ(metadata.color->lookInfo.lookFilename, "Look_A");
    EXPECT_TRUE(source.hasStaticMetadata());

    struct Case {
        std::uint32_t lookSize;
        ErrorCode code;
        std::string text;
    };
    // The largest 32-bit value is turned down as a size before any reading. 0x7FFFFFFF gets past
    // that check and fails when the file cannot deliver so many bytes.
    for (const Case& c :
         {Case{0xFFFFFFFF, ErrorCode::INVALID_VALUE, "invalid LookLutSize"},
          Case{0x7FFFFFFF, ErrorCode::FILE_IO_ERROR, "Failed to read LookLutData from file '"}}) {
        kbtest::TempDir folder;
        cvr::FrameSpec bad = look;
        bad.lookSize = c.lookSize;
        cvr::writeSequence(folder.path(), "L_", 0, 1, bad);
        // Opening succeeds with the bad size, because the look data is first needed when the
        // static metadata is asked for.
        CvrSource badSource(folder.path().string());
        EXPECT_EQ(errorMessage([&] { badSource.staticMetadata(metadata); }, c.code).rfind(c.text, 0), 0u);
    }
}

TEST_F(CvrSourceTest, DynamicMetadataPerFrameAndFromTheKeptList) {
    cvr::writeSequence(dir.path(), "D_", 0, 12, plain);
    CvrSource source(dir.path().string());
    DynamicMetadata single;
    // Read before any list has been built, to have a value for comparison with the one served
    // after the list is kept.
    source.dynamicMetadata(4, single);
    EXPECT_EQ(single.frameNo, 4);

    // The list follows the files on disk: with frame 10 gone it ends there, whatever the frame count says.
    fs::remove(dir / cvr::frameName("D_", 10));
    const std::vector<DynamicMetadata> list = source.dynamicMetadata();
    // The counters 0 to 9 come before the gap. File 11 is still on disk, but the list does not
    // jump over the missing 10 to reach it.
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[9].frameNo, 9);
    // The frame count was settled when the clip was opened, while the list is read at the time of
    // the call, so the two can differ.
    EXPECT_EQ(source.frameCount(), 12u);
    DynamicMetadata cached;
    source.dynamicMetadata(4, cached);
    EXPECT_EQ(cached.frameNo, single.frameNo);
    // Frame 10 is below the frame count of 12 and still fails, because the kept list now answers
    // and holds 10 records. A caller that loops up to frameCount() has to expect this error.
    EXPECT_EQ(errorMessage([&] { source.dynamicMetadata(10, cached); }, ErrorCode::INVALID_ARGUMENT),
              "CvrSource: no metadata for frame 10 could be retrieved. Only 10 frames could be loaded from "
              "the clip.");
}

TEST_F(CvrSourceTest, ASingleFrameFileListsOneRecord) {
    // Opened by its own name through the registry, the file has no frame number to step past.
    const fs::path file = cvr::writeFrame(dir / "single.cvr", plain, 7);
    const auto source = ClipSourceFactory::instance().open(file.string());
    ASSERT_NE(dynamic_cast<CvrSource*>(source.get()), nullptr);
    // The listing runs on another thread so that one that never ends can be reported by
    // resultWithin() instead of blocking the test at this call.
    auto listing = std::async(std::launch::async, [&] { return source->dynamicMetadata(); });
    const std::vector<DynamicMetadata> list = QorLib::Testing::resultWithin(listing);
    // With no counter to raise, stepping to the next file would find the same file again, so the
    // list must stop after one record.
    ASSERT_EQ(list.size(), 1u);
    DynamicMetadata first;
    source->dynamicMetadata(0, first);
    EXPECT_EQ(first.frameNo, list[0].frameNo);
}

TEST_F(CvrSourceTest, AListThatFailsPartWayIsNotKeptAsTheWholeClip) {
    cvr::writeSequence(dir.path(), "D_", 0, 4, plain);
    cvr::FrameSpec bad = plain;
    bad.magic = "JUNK";
    // Overwrites a good frame in the middle of the sequence. Frame 0 stays readable, so the clip
    // opens and the listing fails at its third file.
    const fs::path badFile = cvr::writeFrame(dir / cvr::frameName("D_", 2), bad, 2);
    CvrSource source(dir.path().string());
    // The second attempt matters: if the records of frames 0 and 1 had been kept after the first
    // failure, it would return them as if they were the whole clip.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(errorMessage([&] { source.dynamicMetadata(); }, ErrorCode::INVALID_FORMAT),
                  "Invalid Header: missing ZORV_MAGIC or CODEX_HDE_MAGIC marker from " + badFile.string());
    DynamicMetadata out;
    // The error must still be the one from reading the file. A kept partial list would answer with
    // INVALID_ARGUMENT for a frame it does not hold.
    EXPECT_EQ(catchError([&] { source.dynamicMetadata(2, out); }).errorCode(), ErrorCode::INVALID_FORMAT);
}

TEST_F(CvrSourceTest, FrameDataAndNoSound) {
    cvr::writeSequence(dir.path(), "S_", 5, 3, plain);
    CvrSource source(dir.path().string());
    EXPECT_EQ(source.audioTrackCount(), 0);
    // A track that does not exist has the size 0 and is not an error, so code that sizes its
    // buffers by track needs no special case.
    EXPECT_EQ(source.audioDataSize(0, 0), 0u);
    EXPECT_EQ(source.audioEssenceType(), AudioEssenceType::None);
    // Asking for no sound at all is allowed in both forms, so a caller can treat clips with and
    // without audio alike. Just a request with room for sound is refused below.
    source.audioData(0, span<span<std::uint8_t>>{});
    source.audioData(0, 0, span<std::uint8_t>{});
    std::vector<std::uint8_t> sound(16);
    // One track over the 16 bytes above: not empty, so the source has to refuse it instead of
    // leaving the buffer silently unfilled.
    std::vector<span<std::uint8_t>> tracks{sound};
    const std::string noAudio = "CvrSource: cvr/cvx clip don't carry audio data.";
    EXPECT_EQ(errorMessage([&] { source.audioData(0, tracks); }, ErrorCode::OPERATION_NOT_SUPPORTED),
              noAudio);
    EXPECT_EQ(errorMessage([&] { source.audioData(0, 0, sound); }, ErrorCode::OPERATION_NOT_SUPPORTED),
              noAudio);

    std::vector<std::uint8_t> image(source.imageDataSize(2));
    DynamicMetadata metadata;
    // The combined read refuses sound with its own message, different from the one of audioData().
    EXPECT_EQ(errorMessage([&] { source.frameData(2, image, tracks, metadata); },
                           ErrorCode::OPERATION_NOT_SUPPORTED),
              "CvrSource doesn't provide audioData!");
    source.frameData(2, image, {}, metadata);
    // The counters start at 5, so index 2 is file 7. The record, however, carries the index 2 as
    // its frame number and not the counter.
    EXPECT_EQ(image, expectedImage(plain, 7));
    EXPECT_EQ(metadata.frameNo, 2);

    // Builds the kept list, so the next combined read is made with the list present. It must still
    // pick the record of the frame asked for.
    source.dynamicMetadata();
    source.frameData(1, image, {}, metadata);
    EXPECT_EQ(metadata.frameNo, 1);
}

TEST_F(CvrSourceTest, RegistryOpensSequencesAndDeclinesFoldersWithoutFrames) {
    cvr::writeSequence(dir / "seq", "R_", 0, 2, plain);
    const auto source = ClipSourceFactory::instance().open((dir / "seq").string());
    ASSERT_NE(dynamic_cast<CvrSource*>(source.get()), nullptr);
    EXPECT_EQ(source->frameCount(), 2u);

    kbtest::writeFile(dir / "other" / "notes.txt", "no frames");
    // The registry answers with its own "not supported" error, not with the INVALID_FORMAT that
    // the source gives when it is constructed directly on a folder without frames.
    EXPECT_EQ(catchError([&] { ClipSourceFactory::instance().open((dir / "other").string()); }).errorCode(),
              ErrorCode::TYPE_NOT_SUPPORTED);
    // A damaged lone frame file is declined too, quietly at debug level.
    cvr::FrameSpec bad = plain;
    // Version 3 is required, so the source throws for this file. Through the registry that turns
    // into an unsupported type.
    bad.version = 4;
    const fs::path lone = cvr::writeFrame(dir / "lone" / "X_0000000.cvr", bad, 0);
    // Must exist before the registry is called, or the debug line written during that call would
    // be missed. That line is where the reason for the refusal can still be found.
    LogCapture log;
    EXPECT_EQ(catchError([&] { ClipSourceFactory::instance().open(lone.string()); }).errorCode(),
              ErrorCode::TYPE_NOT_SUPPORTED);
    EXPECT_TRUE(log.contains(LogLevel::Debug, "[QorLib] CVR Source could not be created: "));
}

} // namespace
