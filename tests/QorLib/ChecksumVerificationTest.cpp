// calculateCrc32 vectors and chaining; validateChecksums on raw clips with good, altered, missing
// and unusable checksums, read whole or in parts, with header metadata or sound that cannot be read, and its
// result object.
#include "Input/ChecksumVerification.h"
#include "ErrorCapture.h"
#include "Fixtures.h"
#include "HostMemBlock.h"
#include "Input/AudioMemory.h"
#include "Input/ClipSourceDecorator.h"
#include "Input/MxfSource.h"
#include "MemoryClipSource.h"
#include "MxfKlv.h"
#include "Output/MxfWriter.h"
#include "TempDir.h"
#include "Utils/MxfInitializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

using namespace QorLib;
using namespace QorLib::Input;
using QorLib::Testing::catchError;
using QorLib::Testing::MemoryClipSource;

namespace {

span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ChecksumVerificationTest, Crc32cVectorsAndChaining) {
    EXPECT_EQ(calculateCrc32(bytes("123456789"), 0), 0xe3069283u);
    EXPECT_EQ(calculateCrc32(bytes("abc"), 0), 0x364b3fb7u);
    EXPECT_EQ(calculateCrc32({}, 0), 0u);
    EXPECT_EQ(calculateCrc32({}, 0x1234u), 0x1234u);
    EXPECT_EQ(calculateCrc32(bytes("6789"), calculateCrc32(bytes("12345"), 0)), 0xe3069283u);
}

// Raw clip with correct stored checksums in the slot of its essence type.
MemoryClipSource rawClip(ImageEssenceType type, std::int64_t frames) {
    auto clip = MemoryClipSource::make(frames);
    clip.essence = type;
    for (std::size_t f = 0; f < clip.frames.size(); ++f) {
        Recording::ChecksumDynamic checksum;
        const std::uint32_t crc = calculateCrc32(clip.images[f], 0);
        if (type == ImageEssenceType::ZorvRawHde)
            checksum.secondaryChecksumValue = crc;
        else
            checksum.checksumValue = crc;
        clip.frames[f].checksumDynamic = checksum;
    }
    return clip;
}

TEST(ChecksumVerificationTest, GoodAndAlteredFrames) {
    for (const auto type : {ImageEssenceType::ZorvRaw, ImageEssenceType::ZorvRawHde}) {
        auto clip = rawClip(type, 5);
        FrameDiffMap diffs{{7, {"stale"}}};
        std::string result = "untouched";
        EXPECT_EQ(validateChecksums(clip, diffs, &result), (VerifyResult{true, true}));
        EXPECT_TRUE(diffs.empty());
        EXPECT_EQ(result, "untouched");

        clip.images[2][3] ^= 0x01;
        const std::uint32_t actual = calculateCrc32(clip.images[2], 0);
        const std::uint32_t stored = type == ImageEssenceType::ZorvRaw
                                         ? *clip.frames[2].checksumDynamic->checksumValue
                                         : *clip.frames[2].checksumDynamic->secondaryChecksumValue;
        EXPECT_EQ(validateChecksums(clip, diffs, &result), (VerifyResult{false, true}));
        ASSERT_EQ(diffs.size(), 1u);
        ASSERT_EQ(diffs[2].size(), 1u);
        EXPECT_EQ(diffs[2][0], "Actual video frame checksum " + checksumText(actual) +
                                   " does not match checksum " + checksumText(stored) +
                                   " from frame metadata.");
        EXPECT_EQ(
            result,
            "{\"clipA\":\"memory.clip\",\"clipB\":null,\"dynamicMetadata\":[{\"frame\":2,\"diffs\":[\"" +
                diffs[2][0] + "\"]}]}");
    }
}

TEST(ChecksumVerificationTest, ClipsThatCannotBeVerified) {
    // Not raw: nothing is read.
    auto prores = rawClip(ImageEssenceType::ProRes, 3);
    FrameDiffMap diffs;
    std::string result;
    EXPECT_EQ(validateChecksums(prores, diffs, &result), (VerifyResult{false, false}));
    EXPECT_TRUE(prores.calls.empty());
    EXPECT_EQ(
        result,
        "{\"clipA\":\"memory.clip\",\"clipB\":null,\"dynamicMetadata\":[{\"frame\":-1,\"diffs\":[\"Only "
        "clips containing 'ZORVRAW HDE' or 'ZORVRAW uncompressed' encoded images have valid video frame "
        "checksums.\"]}]}");

    // HDE frames that carry only the primary value: stop at the first frame.
    auto hde = rawClip(ImageEssenceType::ZorvRaw, 3);
    hde.essence = ImageEssenceType::ZorvRawHde;
    EXPECT_EQ(validateChecksums(hde, diffs), (VerifyResult{false, true}));
    EXPECT_EQ(diffs, (FrameDiffMap{{-1, {"Clip has no valid video frame checksums."}}}));

    // Frames without checksum record.
    auto none = MemoryClipSource::make(3);
    const ErrorValue error = catchError([&] { validateChecksums(none, diffs); });
    EXPECT_EQ(error.errorCode(), ErrorCode::NOT_FOUND);
    EXPECT_STREQ(error.msg(), "the clip has no frame checksums");

    // No frames at all.
    auto empty = rawClip(ImageEssenceType::ZorvRaw, 0);
    EXPECT_EQ(validateChecksums(empty, diffs), (VerifyResult{true, true}));
}

TEST(ChecksumVerificationTest, FindingsBeforeAFailureAreKept) {
    auto clip = rawClip(ImageEssenceType::ZorvRaw, 4);
    clip.images[1][0] ^= 0x80;
    clip.frames[2].checksumDynamic.reset();
    FrameDiffMap diffs;
    EXPECT_EQ(catchError([&] { validateChecksums(clip, diffs); }).errorCode(), ErrorCode::NOT_FOUND);
    EXPECT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs.count(1), 1u);

    // Checking stops at the first frame without a usable value; the frame before it is still judged.
    auto stop = rawClip(ImageEssenceType::ZorvRaw, 4);
    stop.images[1][0] ^= 0x80;
    stop.frames[2].checksumDynamic->checksumValue = 0;
    EXPECT_EQ(validateChecksums(stop, diffs), (VerifyResult{false, true}));
    EXPECT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs.count(1), 1u);
    EXPECT_EQ(diffs[-1], std::vector<std::string>{"Clip has no valid video frame checksums."});
    EXPECT_EQ(std::count(stop.calls.begin(), stop.calls.end(), "imageData 3"), 0);
}

TEST(ChecksumVerificationTest, EmptyFrameNeverMatchesAValidChecksum) {
    auto clip = rawClip(ImageEssenceType::ZorvRaw, 2);
    clip.images[1].clear();
    FrameDiffMap diffs;
    EXPECT_EQ(validateChecksums(clip, diffs), (VerifyResult{false, true}));
    EXPECT_EQ(diffs.count(1), 1u);
}

// The same clip, read in parts: logs each part as "part <frame> <offset> <size>" and can fail on a
// frame like a read error of the file would.
class PartedClipSource : public MemoryClipSource {
public:
    explicit PartedClipSource(MemoryClipSource whole) : MemoryClipSource(std::move(whole)) {}
    std::int64_t failingFrame = -1;

    bool imageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) override {
        calls.push_back("part " + std::to_string(frame) + " " + std::to_string(offset) + " " +
                        std::to_string(data.size()));
        if (static_cast<std::int64_t>(frame) == failingFrame)
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "read failed");
        const auto& image = images.at(frame);
        if (offset + data.size() > image.size())
            ADD_FAILURE() << "part past the end of frame " << frame;
        else
            std::memcpy(data.data(), image.data() + offset, data.size());
        return true;
    }
};

// Frames larger than a read piece, one piece exactly, and empty; each altered nowhere, in its first
// or in its last byte: reading in parts finds what reading whole frames finds.
TEST(ChecksumVerificationTest, PartsAndWholeFramesGiveTheSameFindings) {
    enum class Change { None, FirstByte, LastByte };
    for (const std::size_t size : {std::size_t{600'003}, std::size_t{262'144}, std::size_t{0}}) {
        for (const auto change : {Change::None, Change::FirstByte, Change::LastByte}) {
            SCOPED_TRACE("frame size " + std::to_string(size) + ", change " + std::to_string(int(change)));
            auto whole = rawClip(ImageEssenceType::ZorvRawHde, 3);
            for (auto& image : whole.images)
                image.assign(size, 0x5a);
            for (std::size_t f = 0; f < whole.images.size(); ++f)
                whole.frames[f].checksumDynamic->secondaryChecksumValue =
                    size ? calculateCrc32(whole.images[f], 0) : 0x1234u;
            if (size && change != Change::None)
                whole.images[1][change == Change::FirstByte ? 0 : size - 1] ^= 0x10;
            PartedClipSource parted(whole);
            FrameDiffMap wholeDiffs, partedDiffs;
            const VerifyResult expected = validateChecksums(whole, wholeDiffs);
            EXPECT_EQ(validateChecksums(parted, partedDiffs), expected);
            EXPECT_EQ(partedDiffs, wholeDiffs);
            EXPECT_EQ(expected.first, size != 0 && change == Change::None);

            // Every frame came in parts that cover it once, in order, and never whole.
            std::vector<std::uint64_t> covered(3, 0);
            for (const auto& call : parted.calls) {
                EXPECT_EQ(call.rfind("imageData", 0), std::string::npos) << call;
                unsigned long long frame = 0, offset = 0, length = 0;
                if (std::sscanf(call.c_str(), "part %llu %llu %llu", &frame, &offset, &length) == 3) {
                    EXPECT_EQ(offset, covered.at(frame));
                    covered.at(frame) += length;
                }
            }
            EXPECT_EQ(covered, std::vector<std::uint64_t>(3, size));
        }
    }
}

TEST(ChecksumVerificationTest, PartsThroughADecoratorAndAFailedPartRead) {
    auto whole = rawClip(ImageEssenceType::ZorvRaw, 4);
    for (std::size_t f = 0; f < whole.images.size(); ++f) {
        whole.images[f].assign(300'000, static_cast<std::uint8_t>(f));
        whole.frames[f].checksumDynamic->checksumValue = calculateCrc32(whole.images[f], 0);
    }
    whole.images[1][299'999] ^= 0x01;
    auto parted = std::make_shared<PartedClipSource>(whole);
    parted->failingFrame = 2;
    ClipSourceDecorator decorated(parted);
    FrameDiffMap diffs;
    const ErrorValue error = catchError([&] { validateChecksums(decorated, diffs); });
    EXPECT_EQ(error.errorCode(), ErrorCode::FILE_IO_ERROR);
    // The finding before the failure is kept; nothing was read whole or after the failing frame.
    EXPECT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs.count(1), 1u);
    EXPECT_EQ(std::count_if(parted->calls.begin(), parted->calls.end(),
                            [](const std::string& c) {
                                return c.rfind("imageData", 0) == 0 || c.rfind("part 3", 0) == 0;
                            }),
              0);
}

// A clip whose header metadata, or one frame's sound, metadata or picture, cannot be read, as a damaged
// file's reader fails.
class UnreadableClipSource : public MemoryClipSource {
public:
    explicit UnreadableClipSource(MemoryClipSource whole) : MemoryClipSource(std::move(whole)) {}
    std::string failing; // "header", or "sound", "metadata" or "picture" of `failingFrame`
    std::uint64_t failingFrame = 0;

    void staticMetadata(StaticMetadata& out) override {
        fail("header", 0);
        MemoryClipSource::staticMetadata(out);
    }
    void dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) override {
        fail("metadata", frame);
        MemoryClipSource::dynamicMetadata(frame, out);
    }
    void audioData(std::uint64_t frame, span<span<std::uint8_t>> buffers) override {
        fail("sound", frame);
        MemoryClipSource::audioData(frame, buffers);
    }
    void imageData(std::uint64_t frame, span<std::uint8_t> data) override {
        fail("picture", frame);
        MemoryClipSource::imageData(frame, data);
    }

private:
    void fail(const std::string& what, std::uint64_t frame) const {
        if (what == failing && (what == "header" || frame == failingFrame))
            QORLIB_THROW(ErrorCode::MXF_ERROR, "no matching key");
    }
};

// Checksums cover pictures only: what copy and export read besides them is read too, and a part that
// cannot be read fails the check with its code, named; findings before it are kept.
TEST(ChecksumVerificationTest, HeaderAndSoundAreReadAndAFailedReadIsNamed) {
    auto clip = rawClip(ImageEssenceType::ZorvRaw, 4);
    clip.tracks = 2;
    for (auto& frame : clip.audio)
        frame.assign(2, std::vector<std::uint8_t>(6, 0x11));
    clip.images[0][0] ^= 0x01;
    const struct {
        std::string failing;
        std::uint64_t frame;
        std::string said;
        std::size_t findings;
    } cases[] = {
        {"", 0, "", 1},
        {"header", 0, "The clip's header metadata cannot be read: no matching key", 0},
        {"sound", 2, "Frame 2's sound cannot be read: no matching key", 1},
        {"metadata", 3, "Frame 3's metadata cannot be read: no matching key", 1},
        {"picture", 1, "Frame 1's picture cannot be read: no matching key", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        UnreadableClipSource source(clip);
        source.failing = c.failing;
        source.failingFrame = c.frame;
        FrameDiffMap diffs;
        if (c.failing.empty()) {
            EXPECT_EQ(validateChecksums(source, diffs), (VerifyResult{false, true}));
            for (std::uint64_t n = 0; n < 4; ++n)
                EXPECT_EQ(
                    std::count(source.calls.begin(), source.calls.end(), "audioData " + std::to_string(n)),
                    1);
        } else {
            const ErrorValue error = catchError([&] { validateChecksums(source, diffs); });
            EXPECT_EQ(error.errorCode(), ErrorCode::MXF_ERROR);
            EXPECT_EQ(std::string(error.msg()), c.said);
        }
        EXPECT_EQ(diffs.size(), c.findings);
    }
}

// A copy check that records what it is given and refuses one step: "open", "push N" or "close".
class RefusingSink : public Output::IClipSink {
public:
    std::string refusing;
    ErrorCode code = ErrorCode::INVALID_VALUE;
    std::vector<std::string> calls;

    void open(const StaticMetadata&) override { step("open"); }
    bool isOpen() const override { return true; }
    void push(std::uint64_t, std::shared_ptr<const IMemBlock>, span<const span<const std::uint8_t>>,
              const DynamicMetadata&, const StaticMetadata&) override {
        step("push from memory");
    }
    bool pushFromFile(std::uint64_t frame, const FileRange& image, span<const span<const std::uint8_t>> audio,
                      const DynamicMetadata& metadata, const StaticMetadata&) override {
        std::string sound;
        for (const auto& track : audio)
            sound += " " + std::to_string(track.size()) + ":" + std::to_string(track.empty() ? 0 : track[0]);
        step("push " + std::to_string(frame), " frameNo " + std::to_string(metadata.frameNo) + " picture " +
                                                  std::to_string(image.length) + sound);
        return true;
    }
    std::vector<PixelFormat> supportedPixelFormats() const override { return {}; }
    Platform platform() const override { return Platform::Cpu; }
    bool supportsSoftLetterbox() const override { return false; }
    void close() override { step("close"); }

private:
    void step(const std::string& name, const std::string& detail = "") {
        calls.push_back(name + detail);
        if (name == refusing)
            QORLIB_THROW(code, "refused");
    }
};

// The clip goes into the copy check as copy writes it: opened with the header metadata, every frame pushed
// in order with its metadata, sound and the size of its picture, then closed. A step it refuses fails the
// check with its code, named; findings before it are kept. A step refused for what the sink cannot hold (a
// limit of copy's writer) fails nothing: the clip is checked on without the copy, and the refusal is handed
// back.
TEST(ChecksumVerificationTest, WhatTheCopyCheckRefusesIsNamed) {
    auto clip = rawClip(ImageEssenceType::ZorvRaw, 3);
    clip.tracks = 2;
    clip.metadata.audio.emplace().audioChannels = 2;
    for (std::size_t f = 0; f < clip.audio.size(); ++f)
        clip.audio[f].assign(2, std::vector<std::uint8_t>(6, static_cast<std::uint8_t>(f)));
    clip.images[0][0] ^= 0x01;
    const struct {
        std::string refusing;
        std::string said; // empty: the check ends with its findings
        std::size_t calls;
        ErrorCode code = ErrorCode::INVALID_VALUE;
    } cases[] = {
        {"", "", 5},
        {"open", "The clip's header metadata cannot be written into a copy: refused", 1},
        {"push 1", "Frame 1 cannot be written into a copy: refused", 3},
        {"close", "The clip cannot be written into a copy: refused", 5},
        {"open", "", 1, ErrorCode::OPERATION_NOT_SUPPORTED},
        {"push 1", "", 3, ErrorCode::OPERATION_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusing + (c.said.empty() ? " as a limit" : ""));
        MemoryClipSource source = clip;
        RefusingSink sink;
        sink.refusing = c.refusing;
        sink.code = c.code;
        FrameDiffMap diffs;
        std::string limit = "unset";
        if (c.said.empty()) {
            EXPECT_EQ(validateChecksums(source, diffs, nullptr, &sink, &limit), (VerifyResult{false, true}));
            EXPECT_EQ(limit, c.refusing.empty() ? "" : "refused");
            EXPECT_EQ(sink.calls.size(), c.calls);
            if (c.refusing.empty())
                EXPECT_EQ(sink.calls,
                          (std::vector<std::string>{"open", "push 0 frameNo 0 picture 16 6:0 6:0",
                                                    "push 1 frameNo 1 picture 16 6:1 6:1",
                                                    "push 2 frameNo 2 picture 16 6:2 6:2", "close"}));
        } else {
            const ErrorValue error =
                catchError([&] { validateChecksums(source, diffs, nullptr, &sink, &limit); });
            EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_VALUE);
            EXPECT_EQ(std::string(error.msg()), c.said);
            EXPECT_EQ(sink.calls.size(), c.calls);
        }
        // The flipped picture is found wherever the check reached it.
        EXPECT_EQ(diffs.size(), c.refusing == "open" && !c.said.empty() ? 0u : 1u);
    }

    // Copy's writer refuses more than eight sound channels as a limit: such a clip passes on its own checks.
    auto wide = rawClip(ImageEssenceType::ZorvRaw, 2);
    wide.tracks = 12;
    wide.metadata.audio.emplace(Recording::Audio{24, 12, "AES3", std::nullopt, 48000});
    for (auto& frame : wide.audio)
        frame.assign(12, std::vector<std::uint8_t>(6, 0x11));
    MemoryClipSource source = wide;
    FrameDiffMap diffs;
    std::string limit;
    EXPECT_EQ(validateChecksums(source, diffs, nullptr, Output::MxfWriter::checkingOnly().get(), &limit),
              (VerifyResult{true, true}));
    EXPECT_EQ(limit,
              "MxfWriter: the clip has 12 sound channels, but an MXF file written here holds at most 8; "
              "nothing was written.");
}

// The frames copy keeps of the clip, copying it as copy does into copy's writer: the whole frames the clip's
// index places (keepWholeFrames leaves out what a bad block took), the header metadata read and the writer
// opened with it, then each frame's metadata, sound and picture read and pushed, and the writer closed.
// Nothing where any of it fails. The writer writes nothing (its checks are the same as when it writes,
// MxfWriterTest shows): a file written for every bit flipped would take most of the sweep's time.
std::optional<std::uint64_t> framesCopyKeeps(MxfSource& clip) {
    try {
        (void)clip.keepWholeFrames();
        StaticMetadata header;
        clip.staticMetadata(header);
        const auto writer = Output::MxfWriter::checkingOnly();
        writer->open(header);
        for (std::uint64_t n = 0; n < clip.frameCount(); ++n) {
            DynamicMetadata metadata;
            clip.dynamicMetadata(n, metadata);
            AudioMemory sound(clip, n);
            clip.audioData(n, sound.spans);
            std::vector<std::uint8_t> picture(clip.imageDataSize(n));
            clip.imageData(n, picture);
            const std::vector<span<const std::uint8_t>> tracks(sound.spans.begin(), sound.spans.end());
            writer->push(n, std::make_shared<HostMemBlock>(picture.data(), picture.size()), tracks, metadata,
                         header);
        }
        writer->close();
        return clip.frameCount();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether verify passes the clip: its header gives it the length its index does, none of its packages is
// damaged, and its checksums, header metadata, sound and the check through copy's writer pass.
bool verifyPasses(const std::filesystem::path& path) {
    try {
        MxfSource checked(path.string());
        if (checked.lengthDisagreement() || !checked.damagedFrames().empty())
            return false;
        FrameDiffMap diffs;
        return validateChecksums(checked, diffs, nullptr, Output::MxfWriter::checkingOnly().get()).first;
    } catch (const std::exception&) {
        return false;
    }
}

// One bit flipped at a time in a camera clip of the fixture tool: in the first and last byte of every item
// of the header metadata the reader takes (the footer's), and in every byte of the keys and lengths of the
// second frame's elements. Wherever copy cannot read or write the clip as it reads and writes it, or keeps
// fewer of its frames than the clip holds, verify does not pass: it finds the damaged frames or the other
// length, or its check through copy's writer (which writes nothing) fails.
TEST(ChecksumVerificationTest, NoFlippedBitThatCopyCannotReadPasses) {
    const MxfInitializer library;
    kbtest::TempDir dir;
    const std::filesystem::path path = dir / "A001.mxf";
    ASSERT_EQ(kbtest::runProgram({(kbtest::buildDir() / "tests/kb_make_mxf_clip").string(), path.string(),
                                  "--frames", "3", "--channels", "2"}),
              0);
    const std::string bytes = kbtest::readFile(path);
    const std::string footerPack("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x04", 14);
    const std::string localSet("\x06\x0e\x2b\x34\x02\x53\x01\x01", 8);
    const std::string element("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01", 12);
    std::vector<std::pair<std::uint64_t, char>> flips;
    for (const kbtest::Klv& set : kbtest::klvs(bytes, bytes.rfind(footerPack))) {
        if (!kbtest::keyIs(bytes, set, localSet))
            continue;
        for (std::uint64_t i = set.at + set.header; i + 4 <= set.end();) {
            const std::uint64_t length = kbtest::bigEndian(bytes, i + 2, 2);
            if (length > 0)
                flips.insert(flips.end(), {{i + 4, '\x80'}, {i + 4 + length - 1, '\x01'}});
            i += 4 + length;
        }
    }
    std::vector<kbtest::Klv> elements;
    for (const kbtest::Klv& item : kbtest::klvs(bytes))
        if (kbtest::keyIs(bytes, item, element))
            elements.push_back(item);
    ASSERT_EQ(elements.size(), 12u); // picture, two sound elements and data of each frame
    for (std::size_t e = 4; e < 8; ++e)
        for (std::uint64_t at = elements[e].at; at < elements[e].at + elements[e].header; ++at)
            flips.emplace_back(at, at % 2 ? '\x01' : '\x80');
    ASSERT_GT(flips.size(), 300u);

    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto flip = [&](const std::pair<std::uint64_t, char>& at) {
        file.seekp(static_cast<std::streamoff>(at.first));
        file.put(static_cast<char>(bytes[at.first] ^ at.second));
        file.flush();
    };
    const auto restore = [&](const std::pair<std::uint64_t, char>& at) {
        file.seekp(static_cast<std::streamoff>(at.first));
        file.put(bytes[at.first]);
        file.flush();
    };
    std::size_t unreadable = 0;
    for (const auto& at : flips) {
        flip(at);
        std::unique_ptr<MxfSource> source;
        try {
            source = std::make_unique<MxfSource>(path.string());
        } catch (const std::exception&) {
            // Not opened: nothing reads the clip.
        }
        if (source && !source->needsRecovery() && framesCopyKeeps(*source) != std::uint64_t{3}) {
            ++unreadable;
            EXPECT_FALSE(verifyPasses(path)) << "bit " << int(at.second) << " at " << at.first;
        }
        restore(at);
    }
    EXPECT_GT(unreadable, 70u);
}

} // namespace
