// The QuickTime clip source through the registry: frame checks, metadata cache, refusals.
#include "Input/QuicktimeSource.h"
#include "ErrorCapture.h"
#include "Fixtures.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Logger.h"
#include "MovBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace QorLib;
using namespace QorLib::Input;
using namespace kbtest::qt;

namespace {

struct CapturingListener : ILogListener {
    std::vector<std::pair<LogLevel, std::string>> lines;
    void log(LogLevel level, const char* message, const char*, std::int32_t) override {
        lines.emplace_back(level, message);
    }
};

struct ListenerScope {
    explicit ListenerScope(ILogListener* l) { setGlobalLogListener(l); }
    ~ListenerScope() { setGlobalLogListener(nullptr); }
};

TEST(QuicktimeSourceTest, OpensThroughTheRegistryByExtension) {
    kbtest::TempDir dir;
    MovBuilder builder;
    builder.sounds = {MovSound{}};
    const auto upper = builder.write(dir / "clip.MOV");
    auto source = ClipSourceFactory::instance().open(upper.string());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->frameCount(), 10u);
    EXPECT_EQ(source->imageEssenceType(), ImageEssenceType::ProRes);
    EXPECT_EQ(source->audioEssenceType(), AudioEssenceType::Pcm);
    EXPECT_EQ(source->audioTrackCount(), 2);
    EXPECT_TRUE(source->hasStaticMetadata());
    StaticMetadata meta;
    source->staticMetadata(meta);
    EXPECT_EQ(meta.descriptiveMetadataSets.slateInfo->clipName, "A001C001");

    // Another extension is not even opened.
    for (const char* name : {"clip.mov.bak", "clip.mp4"}) {
        std::filesystem::copy_file(upper, dir / name);
        EXPECT_EQ(Testing::catchError([&] {
                      ClipSourceFactory::instance().open((dir / name).string());
                  }).errorCode(),
                  ErrorCode::TYPE_NOT_SUPPORTED);
    }
}

TEST(QuicktimeSourceTest, DamagedAndForeignMoviesAreRefusedWithADebugLine) {
    kbtest::TempDir dir;
    Bytes cut = MovBuilder{}.build();
    cut.resize(cut.size() / 2);
    std::vector<std::filesystem::path> paths{dir / "cut.mov"};
    std::ofstream(paths[0], std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), cut.size());
    if (kbtest::haveTool("ffmpeg")) {
        paths.push_back(dir / "ffmpeg.mov");
        kbtest::makeClip(paths.back(),
                         {"-c:v", "prores_ks", "-profile:v", "3", "-c:a", "pcm_s24le", "-timecode",
                          "01:00:00:00", "-movflags", "use_metadata_tags", "-metadata",
                          "com.zorv.camera.CameraModel=ZORV TEST"},
                         0.2, "64x36", 25, true);
    }
    for (const auto& path : paths) {
        SCOPED_TRACE(path.filename().string());
        CapturingListener listener;
        ListenerScope scope(&listener);
        EXPECT_EQ(Testing::catchError([&] { ClipSourceFactory::instance().open(path.string()); }).errorCode(),
                  ErrorCode::TYPE_NOT_SUPPORTED);
        const auto line = std::find_if(listener.lines.begin(), listener.lines.end(), [](const auto& l) {
            return l.second.rfind("[QorLib] Quicktime Source could not be created: ", 0) == 0;
        });
        ASSERT_NE(line, listener.lines.end());
        EXPECT_EQ(line->first, LogLevel::Debug);
    }
}

TEST(QuicktimeSourceTest, FrameNumbersAreCheckedFirst) {
    kbtest::TempDir dir;
    MovBuilder builder;
    builder.sounds = {MovSound{}};
    QuicktimeSource source(builder.write(dir / "clip.mov").string());
    std::vector<std::uint8_t> image(builder.pictureSize), left(5760), right(5760);
    std::vector<span<std::uint8_t>> audio{left, right};
    DynamicMetadata out;
    const std::vector<std::pair<const char*, std::function<void(std::uint64_t)>>> calls = {
        {"imageData", [&](std::uint64_t f) { source.imageData(f, image); }},
        {"imageDataSize", [&](std::uint64_t f) { source.imageDataSize(f); }},
        {"audioData", [&](std::uint64_t f) { source.audioData(f, audio); }},
        {"audioData one", [&](std::uint64_t f) { source.audioData(f, 1, right); }},
        {"audioDataSize", [&](std::uint64_t f) { source.audioDataSize(f, 0); }},
        {"frameData", [&](std::uint64_t f) { source.frameData(f, image, audio, out); }},
        {"dynamicMetadata", [&](std::uint64_t f) { source.dynamicMetadata(f, out); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        call(9);
        const ErrorValue e = Testing::catchError([&] { call(10); });
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_ARGUMENT);
        EXPECT_EQ(std::string(e.msg()),
                  "QuicktimeSource: no frame 10 could be retrieved. The clip has only 10 frames.");
    }
    EXPECT_EQ(out.lensState.lensFocalLength, 10009);
    EXPECT_EQ(left[0], soundByte(0, 9 * 1920, 0, 0));
}

TEST(QuicktimeSourceTest, MetadataListIsAllOrNothing) {
    kbtest::TempDir dir;
    MovBuilder builder;
    const auto path = builder.write(dir / "clip.mov");
    {
        QuicktimeSource source(path.string());
        EXPECT_EQ(source.dynamicMetadataCount(), 10u);
        std::filesystem::resize_file(path, 0); // cached: no file access from here on
        DynamicMetadata out;
        source.dynamicMetadata(3, out);
        EXPECT_EQ(out.lensState.lensFocalLength, 10003);
        EXPECT_EQ(source.dynamicMetadata().size(), 10u);
    }
    // Frame 4's record is too short: the list fails, and keeps failing instead of turning short.
    builder.fillRecord = [](std::uint32_t, Bytes&) {};
    builder.write(path);
    QuicktimeSource source(path.string());
    const std::uint64_t recordSizeOffset = [&] {
        // The fifth frame's record atom follows five pictures and four records.
        return std::uint64_t(20 + 8 + 5 * builder.pictureSize + 4 * builder.recordAtomSize);
    }();
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(recordSizeOffset));
        const char tiny[4] = {0, 0, 0, 100};
        file.write(tiny, 4);
    }
    EXPECT_THROW(source.dynamicMetadata(), ErrorValue);
    EXPECT_THROW(source.dynamicMetadataCount(), ErrorValue);
    DynamicMetadata out;
    source.dynamicMetadata(3, out); // single frames still read from the file
    EXPECT_EQ(out.frameNo, 3);
    EXPECT_THROW(source.dynamicMetadata(4, out), ErrorValue);
}

} // namespace
