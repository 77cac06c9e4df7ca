// The MXF clip writer: clips of each essence kind read back by the library, its errors and its lifecycle.
#include "Output/MxfWriter.h"

#include "ErrorCapture.h"
#include "HostMemBlock.h"
#include "Input/MxfSource.h"
#include "Logger.h"
#include "Metadata/Converter/MxfConverterUtils.h"
#include "MxfReadBack.h"
#include "TempDir.h"
#include "Utils/MxfInitializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace QorLib;
using namespace QorLib::Output;
using QorLib::Testing::catchError;
using QorLib::Testing::MxfReadBack;

namespace {

// A small clip at 25 fps in Rec.709 with a sensor description; the codec decides the essence kind.
StaticMetadata clipMetadata(Clip::VideoCodec codec) {
    // The raw, ProRes and CBE tests share this base. Each numeric value that a test later checks
    // against is set here, such as the 64 x 32 picture and the 25 fps rate, so a change here also
    // moves expected sizes and messages further down.
    StaticMetadata m;
    // Has to come first: the lines below write through color, sensorDevice, texture, processing,
    // sensorState and whiteBalance with ->. These are optional members, so they must hold a value
    // before that.
    addEmptyCameraSets(m);
    m.clipInfo.videoCodec = codec;
    // The 12 bits set here are the ones kRawPictureBytes is computed from: 64 * 32 * 12 / 8 = 3072
    // bytes. Another coding would make the writer refuse the raw frames of these tests for their
    // size.
    if (codec == Clip::VideoCodec::ZorvrawUncompressed)
        m.clipInfo.zorvRawPictureEssenceCoding = Clip::ZorvrawPictureEssenceCoding::Coding12bit;
    // Equal to the length of the pictures the CBE case pushes. Without a size here open() fails,
    // which OpenErrors checks by resetting it.
    if (codec == Clip::VideoCodec::ZorvcoreCbeStandard)
        m.application.cbeImageSize = 3000;
    m.clipInfo.clipStartFrameNumber = 90000;
    m.clipInfo.clipCreationTime = "2026-12-16T21:30:00.000Z";
    m.projectRate.timebase = "25/1";
    // Height comes before width: the file is read back with a stored width of 64 and a stored
    // height of 32. The rectangles below follow the same order, with the height first and the
    // width last.
    m.imageSize.storedSize = {32, 64};
    m.imageSize.sampledRect = {32, 0, 0, 64};
    m.imageSize.displayRect = {"16/9", 32, 0, 0, 64};
    m.color->sceneColorEncoding = {Processing::Primaries::Rec709, Processing::WhitePoint::D65,
                                   Processing::TransferCurve::BT1886};
    m.sensorDevice->sensorName = "SENVA III";
    m.texture->textureGen1.emplace();
    m.processing->blackLevelOffset = 256;
    m.processing->maxSampleValue = 4095;
    m.imageSize.baseImageStoredSize = Recording::ImageSizeRectangle{32, 64};
    m.imageSize.baseImageSampledSize = Recording::SampledImageRectangle{32, 0, 0, 64};
    m.sensorDevice->colorFilterArrayLayout = Sensor::ColorFilterArrayLayout::Bggr;
    m.sensorState->imageReversal.horizontal = 0;
    m.sensorState->imageReversal.vertical = 0;
    m.whiteBalance->colorimetricDataSetIdentifier = Processing::ColorimetricDataSetIdentifier::S3RevB;
    return m;
}

// Takes the channel count before the width, while Recording::Audio is filled with the width first.
// The metadata is passed by value, so the caller's own object keeps its sound settings.
StaticMetadata withAudio(StaticMetadata m, std::int64_t channels, std::int64_t bits) {
    // Both zero means a silent clip and leaves the audio unset. If just one is zero an Audio is
    // still made, because OpenErrors needs such half-filled descriptions: 2 channels with 0 bits,
    // or 0 channels with 24 bits.
    if (channels == 0 && bits == 0)
        return m;
    m.audio = Recording::Audio{bits, channels, "AES3", std::nullopt, 48000};
    return m;
}

// The clip as read from an MXF file: its sound channels described by their own descriptors, each holding
// `bits`-bit samples in blocks of `blockAlign` bytes at `rate`, and a camera in its identification history
// whose last modification was at `modified`.
StaticMetadata asRead(StaticMetadata m, std::uint32_t bits, std::uint16_t blockAlign, const std::string& rate,
                      const std::string& modified) {
    // The parameter is 32 bits wide and unsigned and is widened to 64 bits here, so 0x80000018
    // arrives as 2147483672 and not as a negative number.
    m = withAudio(std::move(m), 2, bits);
    m.mxfMetadata.emplace();
    m.mxfMetadata->nativePictureEssenceDescriptor.type = "coded";
    Mxf::NativeSoundEssenceDescriptor sound;
    sound.file = {zorvmxf_key_aes3_sound_essence_descriptor.item_name, 0,
                  zorvmxf_key_aes_audio_frame_wrapped_container.item_name, rate};
    sound.blockAlign = blockAlign;
    // Gives 24 zero bytes as text, with a space before every pair but the first: 24 * 2 digits and
    // 23 spaces, 71 characters.
    for (int i = 0; i < 24; ++i)
        sound.fixedChannelStatusData += i ? " 00" : "00";
    // Two descriptors, to agree with the two channels given to withAudio above. Both carry the
    // same values, so an error about the sound names channel 1, the first one checked.
    m.mxfMetadata->nativeSoundEssenceDescriptorList = {sound, sound};
    Mxf::NativeIdentification camera;
    camera.thisGenerationUid = "11111111.22222222.33333333.44444444";
    camera.companyName = "ZORV";
    camera.productName = "Camera";
    camera.productUid = "01020304.05060708.090a0b0c.0d0e0f10";
    camera.modificationDate = modified;
    m.mxfMetadata->nativeIdentificationList = {camera};
    return m;
}

// Makes content that shows a shifted, swapped or truncated read. As 7 is odd, a run goes through
// all 256 byte values before it repeats. Seed 0 begins 1, 8, 15 and seed 1 begins 14, 21, 28.
std::vector<std::uint8_t> bytePattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + 1) & 0xFF);
    return bytes;
}

// Turns bytes into the string form that MxfReadBack returns. The string is built from a pair of
// iterators, so zero bytes inside the data are kept and do not end it.
std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// One frame's bytes, kept alive while the writer uses them.
struct Frame {
    std::vector<std::uint8_t> picture;
    std::vector<std::vector<std::uint8_t>> channels;
    // These point into the buffers of channels. Moving a Frame, as a growing vector does, keeps
    // those buffers and the spans stay valid. A copied Frame would still point into the original's
    // channels, and a resized channel needs its span set again.
    std::vector<span<const std::uint8_t>> spans;

    Frame(std::size_t pictureSize, std::size_t channelCount, std::size_t channelBytes, unsigned seed)
        : picture(bytePattern(pictureSize, seed)) {
        // Channel c of frame s gets the seed s * 31 + c, so channels differ within a frame and
        // between frames: frame 1 has 31 and 32 for two channels. This makes a mix-up of channels
        // or frames show in the comparison.
        for (std::size_t c = 0; c < channelCount; ++c)
            channels.push_back(bytePattern(channelBytes, seed * 31 + static_cast<unsigned>(c)));
        for (const auto& channel : channels)
            spans.emplace_back(channel.data(), channel.size());
    }
    // The metadata must be the same object that was given to open(). An equal copy is refused, as
    // PushErrorsWriteNothingAndTheClipGoesOn shows. Several tests call this on a temporary Frame,
    // so they count on the writer being done with the bytes when push returns.
    void pushTo(MxfWriter& writer, std::uint64_t number, const StaticMetadata& metadata,
                const DynamicMetadata& dynamic = {}) {
        writer.push(number, std::make_shared<const HostMemBlock>(picture.data(), picture.size()),
                    {spans.data(), spans.size()}, dynamic, metadata);
    }
};

std::string utf16Text(const zorvmxf_utf16_string_t& s) {
    return utf16ToString(s);
}

class MxfWriterTest : public ::testing::Test {
protected:
    // Keeps the library up for the read-backs between writers.
    MxfInitializer m_guard;
    // GoogleTest builds a new fixture for each test, so files do not carry over from one test to
    // the next. Two tests count the entries of this folder and rely on it holding nothing but what
    // they wrote.
    kbtest::TempDir m_dir;
    std::string path(const char* name = "clip.mxf") const { return (m_dir / name).string(); }
};

// The picture bytes of an uncompressed 64 x 32 ZORVRAW frame at 12 bits.
constexpr std::size_t kRawPictureBytes = 64 * 32 * 12 / 8;

} // namespace

// Writes three frames of each kind, then checks the pictures, the sound, the picture descriptor,
// the timecode and the writer's own identification through the read-back class.
TEST_F(MxfWriterTest, ClipsOfEachEssenceKindReadBackFrameByFrame) {
    struct Case {
        const char* name;
        Clip::VideoCodec codec;
        std::vector<std::size_t> pictureSizes;
        std::int64_t channels;
    };
    // Variable-size pictures whose padded picture part lands exactly on, just past and just short of a
    // boundary.
    const Case cases[] = {
        {"raw",
         Clip::VideoCodec::ZorvrawUncompressed,
         {kRawPictureBytes, kRawPictureBytes, kRawPictureBytes},
         0},
        {"prores", Clip::VideoCodec::ProRes422HQ, {4076, 4077, 4096}, 2},
        {"core", Clip::VideoCodec::ZorvcoreCbeStandard, {3000, 3000, 3000}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The width is set to 0 together with the channel count. A width without channels would
        // make open() fail with "invalid audioBitDepth".
        const StaticMetadata m = withAudio(clipMetadata(c.codec), c.channels, c.channels ? 24 : 0);
        // Declared outside the writer's scope because the bytes pushed there are compared again
        // after the file has been closed.
        std::vector<Frame> frames;
        {
            MxfWriter writer(path(c.name));
            writer.open(m);
            EXPECT_TRUE(writer.isOpen());
            for (unsigned i = 0; i < 3; ++i) {
                // One frame at 25 fps and 48000 samples per second holds 48000 / 25 = 1920
                // samples, of 3 bytes each at 24 bits: 5760 bytes a channel.
                frames.emplace_back(c.pictureSizes[i], static_cast<std::size_t>(c.channels), 1920 * 3, i);
                frames.back().pushTo(writer, i, m);
            }
            writer.close();
            EXPECT_FALSE(writer.isOpen());
        }
        MxfReadBack file(path(c.name));
        // Stops the test here if the file did not open, since the later checks read frames and
        // descriptors through it.
        ASSERT_EQ(file.openResult(), 0);
        ASSERT_EQ(file.duration(), 3u);
        EXPECT_EQ(file.soundStreams(), static_cast<std::uint32_t>(c.channels));
        for (unsigned i = 0; i < 3; ++i) {
            // Compares length and content together. For the variable-size pictures this also shows
            // that padding added in the file is not handed back as picture data.
            EXPECT_EQ(file.picture(i), text(frames[i].picture)) << "frame " << i;
            for (std::uint32_t ch = 0; ch < frames[i].channels.size(); ++ch)
                EXPECT_EQ(file.sound(i, ch), text(frames[i].channels[ch]))
                    << "frame " << i << " channel " << ch;
        }
        const auto& descriptor = file.pictureDescriptor();
        EXPECT_EQ(descriptor.stored_width, 64u);
        EXPECT_EQ(descriptor.stored_height, 32u);
        // The expected key is looked up with the same codec and raw coding that went into the
        // metadata, then compared over its full 16 bytes.
        const zorvmxf_match_key_t* coding =
            toPictureEssenceCodingUl(c.codec, m.clipInfo.zorvRawPictureEssenceCoding);
        EXPECT_EQ(std::memcmp(descriptor.picture_essence_coding, coding->ul, 16), 0);
        // Without a source file's timecode base the rate's own is written (0 makes readers divide by zero).
        zorvmxf_timecode_descriptor_t* timecode = nullptr;
        ASSERT_EQ(zorvmxf_timecode_descriptor_get(file.file(), &timecode), 0);
        EXPECT_EQ(timecode->rounded_timecode_base, 25u);
        const auto ids = file.identifications();
        // Has to be an ASSERT: with a count of 0 the index count - 1 below would wrap around and
        // read outside the list.
        ASSERT_GE(ids.count, 1u);
        // The writer adds itself at the end of the history, so the last entry is the one to check,
        // whatever a clip carried before.
        const auto& own = ids.identification[ids.count - 1];
        EXPECT_EQ(utf16Text(own.company_name), "ZORV");
        EXPECT_EQ(utf16Text(own.product_name), "QorLib");
        EXPECT_EQ(utf16Text(own.version_string), "0.5.8");
        EXPECT_EQ(toUlString(own.product_uid), "5d2ab870.e64f1c93.07a5de21.c8b3f906");
    }
}

// Pictures copied from a file (by the kernel on the same file system, through a buffer from tmpfs) make the
// same clip as the same pictures pushed from memory: the files differ only where two clips pushed from memory
// differ from each other (generation ids, times). A picture range that the source file does not hold fails
// the push with the reason.
TEST_F(MxfWriterTest, PicturesCopiedFromAFileMakeTheSameClipAsTheirBytes) {
    struct Case {
        const char* name;
        Clip::VideoCodec codec;
        std::vector<std::size_t> pictureSizes;
        std::int64_t channels;
        // Where the file with the source pictures is put. The clips themselves go to m_dir in each
        // case, so a folder on another file system makes the copy cross from one to the other.
        std::filesystem::path folder;
    };
    std::vector<Case> cases{
        {"raw", Clip::VideoCodec::ZorvrawUncompressed, {kRawPictureBytes, kRawPictureBytes}, 2, m_dir.path()},
        {"prores", Clip::VideoCodec::ProRes422HQ, {4077, 70000, 4096}, 2, m_dir.path()},
    };
    // Added at run time because not every system has this folder. Without it the two cases above
    // still run.
    if (std::filesystem::is_directory("/dev/shm"))
        cases.push_back({"prores from tmpfs", Clip::VideoCodec::ProRes422HQ, {4077, 70000}, 0, "/dev/shm"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StaticMetadata m = withAudio(clipMetadata(c.codec), c.channels, c.channels ? 24 : 0);
        std::vector<Frame> frames;
        // Seven bytes ahead of the first picture, so that no range starts at offset 0. A copy that
        // ignored the offset would bring these bytes into the clip.
        std::string pictures = "lead-in";
        std::vector<FileRange> ranges;
        for (unsigned i = 0; i < c.pictureSizes.size(); ++i) {
            frames.emplace_back(c.pictureSizes[i], static_cast<std::size_t>(c.channels), 1920 * 3, i);
            // The offset is taken before the picture is appended. In the raw case the ranges start
            // at 7 and at 7 + 3072 = 3079. The descriptor stays -1 until the source file is open,
            // and the lambda below fills it in.
            ranges.push_back({-1, pictures.size(), frames.back().picture.size()});
            pictures += text(frames.back().picture);
        }
        // The process id keeps test runs that go on at the same time apart, since /dev/shm is
        // shared between processes.
        const auto source =
            kbtest::writeFile(c.folder / ("kb_pictures_" + std::to_string(::getpid())), pictures);
        const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Writes the whole clip under the given name and returns the file's bytes. Both ways use
        // the same metadata object and the same sound spans, so where the picture comes from is
        // the one thing that differs.
        const auto write = [&](const char* name, bool fromFile) {
            MxfWriter writer(path(name));
            writer.open(m);
            for (unsigned i = 0; i < frames.size(); ++i) {
                if (!fromFile) {
                    frames[i].pushTo(writer, i, m);
                    continue;
                }
                FileRange range = ranges[i];
                // Works on a copy of the range, so the stored ranges keep their -1 and the lambda
                // changes nothing outside itself.
                range.fd = fd;
                // The result is checked as well as the absence of an error, since pushFromFile
                // also returns a bool. The sound still comes from memory; the range covers the
                // picture alone.
                EXPECT_TRUE(
                    writer.pushFromFile(i, range, {frames[i].spans.data(), frames[i].spans.size()}, {}, m));
            }
            writer.close();
            return kbtest::readFile(path(name));
        };
        const std::string memory = write("memory.mxf", false);
        const std::string copied = write("copied.mxf", true);
        // Identifiers and times differ between any two writes. A byte varies when one of three more
        // writes differs from the first there: one alone matches a random byte by chance often enough.
        std::vector<std::string> again;
        for (const char* name : {"again1.mxf", "again2.mxf", "again3.mxf"})
            again.push_back(write(name, false));
        // The sizes have to match before the loop below, which reads all the files at the same
        // index.
        ASSERT_EQ(copied.size(), memory.size());
        for (const std::string& other : again)
            ASSERT_EQ(other.size(), memory.size());
        // Counts the positions where clips pushed from memory already differ among themselves. For
        // a random byte, one other write agrees by chance once in 256 times, three others once in
        // 256^3, about 16.8 million.
        std::size_t varying = 0;
        // The file size stands for "no difference", as no index reaches it. It also lets the loop
        // keep the first differing position and pass over later ones.
        std::size_t firstDifference = memory.size();
        for (std::size_t i = 0; i < memory.size(); ++i) {
            if (std::any_of(again.begin(), again.end(),
                            [&](const std::string& other) { return other[i] != memory[i]; }))
                ++varying;
            else if (copied[i] != memory[i] && firstDifference == memory.size())
                firstDifference = i;
        }
        EXPECT_EQ(firstDifference, memory.size()) << "the copied clip differs at byte " << firstDifference;
        // Varying positions are left out of the comparison. This bound keeps it meaningful: if
        // much of the file varied, the check above could pass while hardly comparing anything.
        EXPECT_LT(varying, memory.size() / 4);
        // Equal bytes alone would also hold if both ways wrote the same wrong clip, so the copied
        // file is read back and compared with the pictures themselves.
        MxfReadBack file(path("copied.mxf"));
        ASSERT_EQ(file.duration(), frames.size());
        for (unsigned i = 0; i < frames.size(); ++i)
            EXPECT_EQ(file.picture(i), text(frames[i].picture)) << "frame " << i;

        // The source is shorter than the frame's range: the push fails and says so.
        MxfWriter writer(path("short.mxf"));
        writer.open(m);
        // Starts 10 bytes before the end of the source but asks for a whole picture. For the raw
        // case 3072 - 10 = 3062 bytes are missing, and this is the number expected in the message.
        const FileRange pastTheEnd{fd, pictures.size() - 10, frames[0].picture.size()};
        const ErrorValue e = catchError([&] {
            writer.pushFromFile(0, pastTheEnd, {frames[0].spans.data(), frames[0].spans.size()}, {}, m);
        });
        EXPECT_NE(std::string(e.msg()).find("the source ended " +
                                            std::to_string(frames[0].picture.size() - 10) + " bytes short"),
                  std::string::npos)
            << e.msg();
        ::close(fd);
        // Removed by hand because the tmpfs case puts it outside the test's own folder.
        std::filesystem::remove(source);
    }
}

// A clip cut short after it was opened (a card pulled, a file being replaced): the copy of a picture that is
// no longer there fails with the reason instead of leaving a clip with a short picture.
TEST_F(MxfWriterTest, ACopyFromAClipCutAfterItWasOpenedFails) {
    const StaticMetadata m = clipMetadata(Clip::VideoCodec::ZorvrawUncompressed);
    std::vector<Frame> frames;
    {
        // There is no close() in this block: the writer's destructor has to finish the file, which
        // is opened as a clip right after.
        MxfWriter writer(path("source.mxf"));
        writer.open(m);
        for (unsigned i = 0; i < 2; ++i) {
            frames.emplace_back(kRawPictureBytes, 0, 0, i);
            frames.back().pushTo(writer, i, m);
        }
    }
    Input::MxfSource source(path("source.mxf"));
    FileRange first;
    FileRange second;
    // Both ranges are fetched while the clip is whole. They then describe the file as it was when
    // opened, which is the state the cut below makes untrue.
    ASSERT_TRUE(source.imageDataRange(0, first));
    ASSERT_TRUE(source.imageDataRange(1, second));
    EXPECT_EQ(first.length, kRawPictureBytes);
    // Shortens the same file in place, so descriptors already open on it see the new end. The
    // first picture stays whole and 100 bytes of the second remain, leaving 3072 - 100 = 2972
    // bytes missing.
    std::filesystem::resize_file(path("source.mxf"), second.offset + 100);

    MxfWriter writer(path("copy.mxf"));
    writer.open(m);
    // The first picture lies before the cut, so its copy must still succeed. This shows that the
    // error below comes from the missing bytes and not from the file having changed size.
    EXPECT_TRUE(writer.pushFromFile(0, first, {}, {}, m));
    const ErrorValue e = catchError([&] { writer.pushFromFile(1, second, {}, {}, m); });
    EXPECT_NE(std::string(e.msg()).find("the source ended " + std::to_string(kRawPictureBytes - 100) +
                                        " bytes short of the " + std::to_string(kRawPictureBytes)),
              std::string::npos)
        << e.msg();
}

TEST_F(MxfWriterTest, PtpTimesOfTheFramesAreWrittenWhenEnabled) {
    const StaticMetadata m = clipMetadata(Clip::VideoCodec::ProRes422);
    MxfWriter writer(path());
    // Set before open(), so that it is in force when the clip's layout is decided and for every
    // frame pushed after.
    writer.enablePtpTimestamp(true);
    writer.open(m);
    for (unsigned i = 0; i < 2; ++i) {
        DynamicMetadata dynamic;
        // Nanoseconds come first and seconds second, as the values read back below show. Both grow
        // with the frame number, so a time written to the wrong frame would be noticed.
        dynamic.ptpTimestamp = Recording::PtpTimestamp{1000 + i, 1700000000 + i};
        Frame(5000, 0, 0, i).pushTo(writer, i, m, dynamic);
    }
    writer.close();
    MxfReadBack file(path());
    ASSERT_EQ(file.duration(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        // The time is looked for in the frame's own content package. Its place and length in the
        // file come from the library, and the package is then cut out of the file's bytes.
        ASSERT_EQ(zorvmxf_get_cp_offset(file.file(), i, &offset), 0);
        ASSERT_EQ(zorvmxf_get_cp_length(file.file(), i, &length), 0);
        // A separate, writable string: the range below takes a non-const pointer into it, so it
        // has to live until the time has been read.
        std::string package = file.bytes().substr(offset, length);
        zorvmxf_byte_range_t range{reinterpret_cast<std::uint8_t*>(package.data()), package.size()};
        std::uint8_t present = 0;
        std::uint32_t seconds = 0, nanoseconds = 0;
        ASSERT_EQ(zorvmxf_read_ptp_timestamp(file.file(), &range, &present, &seconds, &nanoseconds), 0);
        EXPECT_EQ(present, 1);
        EXPECT_EQ(seconds, 1700000000u + i);
        EXPECT_EQ(nanoseconds, 1000u + i);
    }
}

// A clip that carries none of the camera's sets (another writer's ProRes, copied) is written without them:
// no processing, texture or clip sub-descriptor, no Frame Capture set in its frames, no creation time and an
// earlier writer's missing modification date kept missing. It reads back with the same absences, and a
// camera's clip written beside it with every set reads back with every set.
TEST_F(MxfWriterTest, SetsTheClipDoesNotCarryAreNotWrittenAndStayAbsent) {
    // The same steps run for a clip without the camera's sets and for one with them. Most
    // expectations below compare with this flag, so each is tested in both directions.
    for (const bool camera : {false, true}) {
        SCOPED_TRACE(camera ? "camera's clip" : "other writer's clip");
        StaticMetadata m = clipMetadata(Clip::VideoCodec::ProRes422HQ);
        m.imageSize.baseImageStoredSize.reset();
        m.imageSize.baseImageSampledSize.reset();
        if (!camera) {
            m.sensorDevice.reset();
            m.sensorState.reset();
            m.color.reset();
            m.processing.reset();
            m.whiteBalance.reset();
            m.texture.reset();
            // The creation time is a plain string and not an optional, so the empty string is how
            // its absence is expressed. The check after reading compares it with the same field.
            m.clipInfo.clipCreationTime.clear();
        }
        m.mxfMetadata.emplace();
        m.mxfMetadata->nativePictureEssenceDescriptor.type = "coded";
        // Leaves modificationDate unset on purpose. The first identification read back must then
        // have an empty date, not one filled in during the copy.
        Mxf::NativeIdentification other;
        other.thisGenerationUid = "11111111.22222222.33333333.44444444";
        other.companyName = "FFmpeg";
        other.productName = "OP1a Muxer";
        other.productUid = "01020304.05060708.090a0b0c.0d0e0f10";
        m.mxfMetadata->nativeIdentificationList = {other};
        DynamicMetadata frame;
        // Without this call the frame's capture sets stay empty, and the Frame Capture key must
        // then be absent from the whole file.
        if (camera)
            addEmptyCaptureSets(frame);
        {
            MxfWriter writer(path());
            writer.open(m);
            for (unsigned i = 0; i < 2; ++i) {
                frame.frameNo = i;
                Frame(5000, 0, 0, i).pushTo(writer, i, m, frame);
            }
            writer.close();
        }
        {
            MxfReadBack file(path());
            ASSERT_EQ(file.openResult(), 0);
            const auto& picture = file.pictureDescriptor();
            // Absence shows in two ways in the descriptor: the processing sub-descriptor is
            // reached through its pointer in both rounds and has an unset key, while the texture
            // and clip sub-descriptors are null pointers.
            EXPECT_EQ(isUnsetUl(picture.image_essence_processing_subdescriptor->subdescriptor_ul), !camera);
            EXPECT_EQ(picture.texture_processing_subdescriptor != nullptr, camera);
            EXPECT_EQ(picture.clip_subdescriptor != nullptr, camera);
            // The set's key past the byte that says how its items are coded.
            const std::string key(reinterpret_cast<const char*>(zorvmxf_key_frame_capture.ul) + 6, 10);
            // Searches the raw bytes of the whole file instead of asking the library, so a set
            // written in any frame is found. The search text is bytes 6 to 15 of the 16-byte key.
            EXPECT_EQ(file.bytes().find(key) != std::string::npos, camera);
        }
        Input::MxfSource source(path());
        StaticMetadata read;
        source.staticMetadata(read);
        EXPECT_EQ(read.sensorDevice.has_value(), camera);
        EXPECT_EQ(read.sensorState.has_value(), camera);
        EXPECT_EQ(read.color.has_value(), camera);
        EXPECT_EQ(read.processing.has_value(), camera);
        EXPECT_EQ(read.whiteBalance.has_value(), camera);
        EXPECT_EQ(read.texture.has_value(), camera);
        EXPECT_EQ(read.clipInfo.clipCreationTime, m.clipInfo.clipCreationTime);
        ASSERT_TRUE(read.mxfMetadata);
        // Two entries: the earlier writer's, carried over first, and the one this writer added
        // behind it.
        ASSERT_EQ(read.mxfMetadata->nativeIdentificationList.size(), 2u);
        EXPECT_EQ(read.mxfMetadata->nativeIdentificationList[0].modificationDate, "");
        EXPECT_FALSE(read.mxfMetadata->nativeIdentificationList[1].modificationDate.empty()); // this writing
        for (std::uint64_t i = 0; i < 2; ++i) {
            DynamicMetadata back;
            source.dynamicMetadata(i, back);
            // One frame object was pushed twice with a new frameNo alone, so it still holds the
            // values expected for both frames.
            EXPECT_EQ(back.filter, frame.filter) << i;
            EXPECT_EQ(back.whiteBalance, frame.whiteBalance) << i;
            EXPECT_EQ(back.sensorState.has_value(), camera) << i;
            EXPECT_FALSE(back.checksumDynamic) << i;
        }
        std::filesystem::remove(path());
    }
}

TEST_F(MxfWriterTest, OpenErrors) {
    struct Case {
        const char* name;
        // A function and not a value, so the metadata is built inside the loop, under the trace
        // that names the case.
        std::function<StaticMetadata()> metadata;
        ErrorCode code;
        std::string message;
    };
    const Case cases[] = {
        {"channels without width", [] { return withAudio(clipMetadata(Clip::VideoCodec::ProRes422), 2, 0); },
         ErrorCode::INVALID_VALUE, "missing audioBitDepth"},
        {"width without channels", [] { return withAudio(clipMetadata(Clip::VideoCodec::ProRes422), 0, 24); },
         ErrorCode::INVALID_VALUE, "invalid audioBitDepth"},
        // Fewer than 8 bits fill no whole byte: no sound sample has that depth.
        {"7-bit sound", [] { return withAudio(clipMetadata(Clip::VideoCodec::ProRes422), 2, 7); },
         ErrorCode::INVALID_VALUE, "missing audioBitDepth"},
        {"cbe without size",
         [] {
             // clipMetadata gives CBE clips a size of 3000, so it has to be taken away again to
             // reach this error.
             StaticMetadata m = clipMetadata(Clip::VideoCodec::ZorvcoreCbeStandard);
             m.application.cbeImageSize.reset();
             return m;
         },
         ErrorCode::MXF_ERROR, "Image size for ZORVCORE CBE image unknown!"},
        // A clip read from a file whose rate has a zero denominator must not divide by zero.
        {"zero rate",
         [] {
             StaticMetadata m = clipMetadata(Clip::VideoCodec::ProRes422);
             m.projectRate.timebase = "0/0";
             return m;
         },
         ErrorCode::INVALID_VALUE, "Invalid frame rate '0/0' for mxf output"},
        // Values a damaged clip's header gives, each named: a time no time stamp holds (the reader's text of
        // a year past 9999, a thirteenth month), a sound rate that is no rate, samples wider than their
        // blocks (the library would lay out and read the sound at the wrong width), and raw pictures whose
        // stored size makes them larger than a content package holds.
        {"creation date past year 9999",
         [] {
             StaticMetadata m = clipMetadata(Clip::VideoCodec::ProRes422);
             m.clipInfo.clipCreationTime = "34794-12-16T21:30:00.000Z";
             return m;
         },
         ErrorCode::INVALID_VALUE,
         "The clip's creation date: Error converting time from string '34794-12-16T21:30:00.000Z'."},
        {"modification date in a thirteenth month",
         [] {
             return asRead(clipMetadata(Clip::VideoCodec::ProRes422), 24, 3, "48000/1",
                           "2026-13-01T10:00:00.000Z");
         },
         ErrorCode::INVALID_VALUE,
         "The clip's identification 1 of 1, modification date: Error converting time from string "
         "'2026-13-01T10:00:00.000Z'."},
        {"sound rate without denominator",
         [] {
             return asRead(clipMetadata(Clip::VideoCodec::ProRes422), 24, 3, "0/0",
                           "2026-12-01T10:00:00.000Z");
         },
         ErrorCode::INVALID_VALUE, "The sample rate 0/0 of sound channel 1 is not a rate."},
        {"negative sound rate",
         [] {
             // This is 48000 - 2^31: the usual rate of 48000 with the top bit of its 32 bits set,
             // read as a signed number.
             return asRead(clipMetadata(Clip::VideoCodec::ProRes422), 24, 3, "-2147435648/1",
                           "2026-12-01T10:00:00.000Z");
         },
         ErrorCode::INVALID_VALUE, "The sample rate -2147435648/1 of sound channel 1 is not a rate."},
        {"25-bit samples in blocks of 3 bytes",
         [] {
             // One bit too many: blocks of 3 bytes hold 3 * 8 = 24 bits. The cases above use 24
             // bits in the same blocks and fail for other reasons, so the exact fit is accepted.
             return asRead(clipMetadata(Clip::VideoCodec::ProRes422), 25, 3, "48000/1",
                           "2026-12-01T10:00:00.000Z");
         },
         ErrorCode::INVALID_VALUE,
         "Sound channel 1 has samples of 25 bits, more than its blocks of 3 bytes hold."},
        {"samples of 2^31 + 24 bits",
         [] {
             // The low bits of 0x80000018 are 0x18 = 24, which would fit. The case passes only if
             // the full value is compared with the block size, without being cut or taken as
             // negative.
             return asRead(clipMetadata(Clip::VideoCodec::ProRes422), 0x80000018u, 3, "48000/1",
                           "2026-12-01T10:00:00.000Z");
         },
         ErrorCode::INVALID_VALUE,
         "Sound channel 1 has samples of 2147483672 bits, more than its blocks of 3 bytes hold."},
        {"raw pictures larger than a package",
         [] {
             StaticMetadata m = clipMetadata(Clip::VideoCodec::ZorvrawUncompressed);
             // 2^31 + 64 = 2147483712, the usual width of 64 with the top bit set. The height
             // stays 32, as the expected message shows.
             m.imageSize.storedSize.width = 0x80000040;
             return m;
         },
         ErrorCode::UNKNOWN_ERROR,
         "Error in mxf trigger essence configuration done for pictures of stored size 2147483712 x 32: "
         "Parameter out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StaticMetadata m = c.metadata();
        // The case name is also the file name, so every case leaves a file of its own for the
        // count at the end.
        MxfWriter writer(path(c.name));
        const ErrorValue e = catchError([&] { writer.open(m); });
        EXPECT_EQ(e.errorCode(), c.code);
        EXPECT_EQ(std::string(e.msg()), c.message);
        // The file stays, closed; nothing deletes it.
        EXPECT_FALSE(writer.isOpen());
        EXPECT_TRUE(std::filesystem::exists(path(c.name)));
        EXPECT_NO_THROW(writer.close());

        // A writer that writes nothing refuses the same, and makes no file.
        const auto checking = MxfWriter::checkingOnly();
        const ErrorValue checked = catchError([&] { checking->open(m); });
        EXPECT_EQ(checked.errorCode(), c.code);
        EXPECT_EQ(std::string(checked.msg()), c.message);
        EXPECT_FALSE(checking->isOpen());
    }
    // Only the files of the writers that write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), std::size(cases));
}

// A file holds eight sound channels: a clip with more is refused before its file exists, instead of being
// written without some of them; eight are written.
TEST_F(MxfWriterTest, MoreSoundChannelsThanAFileHoldsAreRefusedBeforeAnythingIsWritten) {
    for (const std::int64_t channels : {8, 9, 16}) {
        SCOPED_TRACE(channels);
        const std::string name = "sound" + std::to_string(channels) + ".mxf";
        const StaticMetadata m = withAudio(clipMetadata(Clip::VideoCodec::ProRes422), channels, 24);
        MxfWriter writer(path(name.c_str()));
        // Eight is the last number accepted. Closing without having pushed a frame must work too.
        if (channels == 8) {
            ASSERT_NO_THROW(writer.open(m));
            EXPECT_TRUE(writer.isOpen());
            EXPECT_NO_THROW(writer.close());
            continue;
        }
        // A limit of the writer, not a bad value of the clip: verify tells the two apart by the code.
        const ErrorValue e = catchError([&] { writer.open(m); });
        EXPECT_EQ(e.errorCode(), ErrorCode::OPERATION_NOT_SUPPORTED);
        EXPECT_EQ(std::string(e.msg()), "MxfWriter: the clip has " + std::to_string(channels) +
                                            " sound channels, but an MXF file written here holds at most 8; "
                                            "nothing was written.");
        EXPECT_FALSE(writer.isOpen());
        // Differs from the failures in OpenErrors, which leave a file behind: the channel count is
        // checked before the file is created.
        EXPECT_FALSE(std::filesystem::exists(path(name.c_str())));
    }
}

TEST_F(MxfWriterTest, PushErrorsWriteNothingAndTheClipGoesOn) {
    const StaticMetadata m = withAudio(clipMetadata(Clip::VideoCodec::ZorvrawUncompressed), 2, 24);
    // Equal in every value but another object. Pushing it must fail, which shows that the writer
    // asks for the very object given to open() and not for equal content.
    const StaticMetadata copy = m;
    MxfWriter writer(path());
    Frame good(kRawPictureBytes, 2, 1920 * 3, 0);
    // The writer is not open yet, so the frame is refused for the writer's state although nothing
    // is wrong with the frame.
    EXPECT_EQ(catchError([&] { good.pushTo(writer, 0, m); }).errorCode(), ErrorCode::INVALID_STATE);
    writer.open(m);

    Frame oneChannel(kRawPictureBytes, 1, 1920 * 3, 1);
    Frame threeChannels(kRawPictureBytes, 3, 1920 * 3, 1);
    Frame unevenChannels(kRawPictureBytes, 2, 1920 * 3, 1);
    // 1919 whole samples, 5757 bytes against 5760 in the other channel, so the unequal length is
    // the one thing wrong. The span on the next line has to be renewed because it still carries
    // the old length.
    unevenChannels.channels[1].resize(1919 * 3);
    unevenChannels.spans[1] = {unevenChannels.channels[1].data(), unevenChannels.channels[1].size()};
    // Both channels have 5759 bytes, which is 1919 samples and 2 bytes over. They are equal in
    // length, so it is the incomplete sample that must be refused.
    Frame partSample(kRawPictureBytes, 2, 1920 * 3 - 1, 1);
    // Raw pictures have a constant size of 3072 bytes. One byte more and, below, one byte less
    // test both sides of that limit.
    Frame largePicture(kRawPictureBytes + 1, 2, 1920 * 3, 1);
    Frame smallPicture(kRawPictureBytes - 1, 2, 1920 * 3, 1);
    struct Case {
        const char* name;
        std::function<void()> push;
        ErrorCode code;
        std::string message; // empty: the code alone is checked
    };
    // Before the first frame the last number is 18446744073709551615, which is 2^64 - 1. Adding 1
    // wraps to 0, so 0 is the one number accepted first, and the message shows the value before
    // the wrap.
    const Case cases[] = {
        {"first frame not 0", [&] { good.pushTo(writer, 1, m); }, ErrorCode::INVALID_ARGUMENT,
         "MxfWriter::push: frameNr must be consecutive, given 1 after 18446744073709551615"},
        {"copied metadata", [&] { good.pushTo(writer, 0, copy); }, ErrorCode::INVALID_STATE,
         "Static metadata must not change during clip"},
        {"one channel", [&] { oneChannel.pushTo(writer, 0, m); }, ErrorCode::INVALID_VALUE,
         "Wrong amount of audio channels."},
        {"three channels", [&] { threeChannels.pushTo(writer, 0, m); }, ErrorCode::INVALID_VALUE,
         "Wrong amount of audio channels."},
        {"uneven channels", [&] { unevenChannels.pushTo(writer, 0, m); }, ErrorCode::INVALID_VALUE, ""},
        {"part of a sample", [&] { partSample.pushTo(writer, 0, m); }, ErrorCode::INVALID_VALUE, ""},
        {"picture over the constant size", [&] { largePicture.pushTo(writer, 0, m); },
         ErrorCode::INVALID_VALUE, ""},
        {"picture under the constant size", [&] { smallPicture.pushTo(writer, 0, m); },
         ErrorCode::INVALID_VALUE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ErrorValue e = catchError(c.push);
        EXPECT_EQ(e.errorCode(), c.code);
        if (!c.message.empty())
            EXPECT_EQ(std::string(e.msg()), c.message);
    }
    // Frame 0 is still accepted after eight refusals, so a refused push does not advance the frame
    // number.
    good.pushTo(writer, 0, m);
    good.pushTo(writer, 1, m);
    // Tries a repeated number and one that leaves a gap. After frame 1 the next must be 2.
    for (const std::uint64_t bad : {1u, 3u}) {
        const ErrorValue e = catchError([&] { good.pushTo(writer, bad, m); });
        EXPECT_EQ(std::string(e.msg()),
                  "MxfWriter::push: frameNr must be consecutive, given " + std::to_string(bad) + " after 1");
    }
    writer.close();
    MxfReadBack file(path());
    // Two frames, the two accepted ones. Had a refused push written anything, the count or the
    // content of frame 1 would be off.
    EXPECT_EQ(file.duration(), 2u);
    EXPECT_EQ(file.picture(1), text(good.picture));
}

// A writer that writes nothing takes every step of writing: it refuses each frame the writer refuses, with
// the same error, takes what the writer takes (a picture by its length alone), and no byte of it reaches a
// file.
TEST_F(MxfWriterTest, AWriterThatWritesNothingRefusesWhatTheWriterRefuses) {
    const StaticMetadata m = withAudio(clipMetadata(Clip::VideoCodec::ZorvrawUncompressed), 2, 24);
    MxfWriter writer(path());
    const auto checking = MxfWriter::checkingOnly();
    EXPECT_TRUE(checking->path().empty());
    writer.open(m);
    // Both writers get the same metadata object, since pushTo hands m to both and the writer does
    // not accept a different one.
    checking->open(m);
    EXPECT_TRUE(checking->isOpen());

    Frame good(kRawPictureBytes, 2, 1920 * 3, 0);
    Frame oneChannel(kRawPictureBytes, 1, 1920 * 3, 1);
    Frame partSample(kRawPictureBytes, 2, 1920 * 3 - 1, 1);
    Frame smallPicture(kRawPictureBytes - 1, 2, 1920 * 3, 1);
    const struct {
        const char* name;
        Frame* frame;
        std::uint64_t number;
        std::string message;
    } cases[] = {
        {"one channel", &oneChannel, 0, "Wrong amount of audio channels."},
        {"part of a sample", &partSample, 0,
         "MxfWriter::push: audio channels of frame 0 must be of equal length in whole samples of 3 bytes"},
        {"picture under the constant size", &smallPicture, 0,
         "MxfWriter::push: picture of frame 0 has 3071 bytes, the clip's 3072 (its picture descriptor's "
         "stored size 64 x 32)"},
        {"not the next frame", &good, 1,
         "MxfWriter::push: frameNr must be consecutive, given 1 after 18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bad frame goes to the real writer first and then to the checking one. Neither
        // may advance its frame number, because the following cases count on frame 0 still being
        // next.
        for (MxfWriter* w : {&writer, checking.get()}) {
            const ErrorValue e = catchError([&] { c.frame->pushTo(*w, c.number, m); });
            // Derived from the case: the entry with frame number 1 is refused for its number, the
            // others for their content.
            EXPECT_EQ(e.errorCode(), c.number == 0 ? ErrorCode::INVALID_VALUE : ErrorCode::INVALID_ARGUMENT);
            EXPECT_EQ(std::string(e.msg()), c.message);
        }
        // A descriptor of -1 names no file at all. The checking writer must come to the same error
        // from the picture's length alone.
        const FileRange byLength{-1, 0, c.frame->picture.size()};
        const ErrorValue e = catchError([&] {
            checking->pushFromFile(c.number, byLength, {c.frame->spans.data(), c.frame->spans.size()}, {}, m);
        });
        EXPECT_EQ(std::string(e.msg()), c.message);
    }
    good.pushTo(writer, 0, m);
    good.pushTo(*checking, 0, m);
    good.pushTo(writer, 1, m);
    // Frame 1 is given by length only, after frame 0 was pushed from memory, so the two ways of
    // pushing share one count of frames.
    EXPECT_TRUE(
        checking->pushFromFile(1, {-1, 0, kRawPictureBytes}, {good.spans.data(), good.spans.size()}, {}, m));
    writer.close();
    checking->close();
    EXPECT_FALSE(checking->isOpen());
    EXPECT_EQ(MxfReadBack(path()).duration(), 2u);
    // The single entry is the real writer's clip.mxf; the checking writer went through open, push
    // and close without adding a file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);
}

TEST_F(MxfWriterTest, Lifecycle) {
    const StaticMetadata m = clipMetadata(Clip::VideoCodec::ProRes422LT);
    MxfWriter writer(path("first.mxf"));
    EXPECT_NO_THROW(writer.close()); // never opened: nothing to do
    EXPECT_TRUE(writer.supportedPixelFormats().empty());
    EXPECT_EQ(writer.platform(), Platform::Cpu);
    EXPECT_FALSE(writer.supportsSoftLetterbox());
    // Naming a path and closing an unopened writer create nothing; the file first appears with
    // open().
    EXPECT_FALSE(std::filesystem::exists(path("first.mxf")));

    writer.open(m);
    const ErrorValue again = catchError([&] { writer.open(m); });
    EXPECT_EQ(again.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_EQ(std::string(again.msg()), "MxfWriter is already open");
    // The refused second open() must leave the first one intact, so the clip still takes its frame
    // here.
    Frame(6000, 0, 0, 0).pushTo(writer, 0, m);
    writer.close();
    // The size is kept to show that another close() does not append to the file or write its end a
    // second time.
    const auto size = std::filesystem::file_size(path("first.mxf"));
    writer.close(); // finalises once
    EXPECT_EQ(std::filesystem::file_size(path("first.mxf")), size);

    // A second clip on the same writer goes on with the frame numbers.
    writer.setPath(path("second.mxf"));
    EXPECT_EQ(writer.path(), path("second.mxf"));
    writer.open(m);
    // Frame 0 was the last one of the first clip, so after a new open() the writer expects 1 and
    // refuses 0 as a repeat.
    EXPECT_EQ(catchError([&] { Frame(6000, 0, 0, 1).pushTo(writer, 0, m); }).errorCode(),
              ErrorCode::INVALID_ARGUMENT);
    Frame(6000, 0, 0, 1).pushTo(writer, 1, m);
    writer.close();
    MxfReadBack second(path("second.mxf"));
    // The second clip holds one frame although that frame was pushed as number 1: the number
    // continues over clips, but the length of a file counts its own frames.
    EXPECT_EQ(second.duration(), 1u);
}

TEST_F(MxfWriterTest, AnUnwritablePathFailsOpenAndItsCloseReportsIt) {
    // Collects warnings and drops messages of other levels, so the count checked below is not
    // disturbed by them.
    struct Capture : ILogListener {
        std::vector<std::string> warnings;
        void log(LogLevel level, const char* message, const char*, std::int32_t) override {
            if (level == LogLevel::Warning)
                warnings.emplace_back(message);
        }
    } capture;
    const StaticMetadata m = clipMetadata(Clip::VideoCodec::ProRes422);
    const std::string missing = path("no-such-folder/clip.mxf");
    // The listener is global while capture is local to this test, so it has to be unset again
    // below before capture goes out of scope.
    setGlobalLogListener(&capture);
    {
        // The inner block destroys the writer while the listener is still set. A warning logged by
        // the destructor, which has no caller to report an error to, is therefore captured.
        MxfWriter writer(missing);
        const ErrorValue e = catchError([&] { writer.open(m); });
        EXPECT_EQ(e.errorCode(), ErrorCode::UNKNOWN_ERROR);
        EXPECT_EQ(std::string(e.msg()), "Couldn't open mxf file for writing: " + missing);
        // Unlike the failures in OpenErrors, where closing is silent, there never was a file here
        // and close() reports that as an error of its own.
        EXPECT_EQ(std::string(catchError([&] { writer.close(); }).msg()),
                  "Error while closing mxf file: " + missing);
    }
    setGlobalLogListener(nullptr);
    // One warning for the whole life of the writer, counting the failed open(), the explicit
    // close() and the destruction.
    ASSERT_EQ(capture.warnings.size(), 1u);
    EXPECT_TRUE(Testing::startsWith(capture.warnings[0], "[QorLib] Error while closing mxf file: "));
    EXPECT_NE(capture.warnings[0].find(missing), std::string::npos);
}

TEST_F(MxfWriterTest, AFullDiskFailsTheClipInsteadOfReportingSuccess) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const StaticMetadata m = clipMetadata(Clip::VideoCodec::ProRes422);
    // On Linux this device can be opened for writing but every write to it fails as if the disk
    // were full. The error thus comes from writing and not from opening, unlike in the test
    // before.
    MxfWriter writer("/dev/full");
    const ErrorValue e = catchError([&] { writer.open(m); });
    EXPECT_EQ(e.errorCode(), ErrorCode::UNKNOWN_ERROR);
    // Compares just the beginning, so the test does not depend on which step of writing is the
    // first to meet the full disk.
    EXPECT_TRUE(Testing::startsWith(e.msg(), "Error in mxf ")) << e.msg();
    EXPECT_FALSE(writer.isOpen());
}

TEST_F(MxfWriterTest, AnEarlierRunOfThisWriterIsNotRepeatedInTheIdentificationHistory) {
    StaticMetadata m = clipMetadata(Clip::VideoCodec::ProRes422);
    m.mxfMetadata.emplace();
    m.mxfMetadata->nativePictureEssenceDescriptor.type = "coded";
    Mxf::NativeIdentification camera;
    camera.thisGenerationUid = "11111111.22222222.33333333.44444444";
    camera.companyName = "ZORV";
    camera.productName = "Camera";
    camera.versionString = "7.1";
    camera.productUid = "01020304.05060708.090a0b0c.0d0e0f10";
    camera.modificationDate = "2026-12-01T10:00:00.000Z";
    // Starts as a copy of the camera's entry and keeps its company name and date. The product
    // name, version and product id are then set to what this writer writes for itself, so it looks
    // like an earlier copy made by it.
    Mxf::NativeIdentification earlierCopy = camera;
    earlierCopy.thisGenerationUid = "55555555.66666666.77777777.88888888";
    earlierCopy.productName = "QorLib";
    earlierCopy.versionString = "0.5.8";
    earlierCopy.productUid = "5d2ab870.e64f1c93.07a5de21.c8b3f906";
    m.mxfMetadata->nativeIdentificationList = {camera, earlierCopy};
    {
        MxfWriter writer(path());
        writer.open(m);
        Frame(5000, 0, 0, 0).pushTo(writer, 0, m);
        writer.close();
    }
    MxfReadBack file(path());
    const auto ids = file.identifications();
    // Two entries and not three: the earlier copy's entry gives way to the new one, while the
    // camera's stays first.
    ASSERT_EQ(ids.count, 2u);
    EXPECT_EQ(utf16Text(ids.identification[0].product_name), "Camera");
    EXPECT_EQ(utf16Text(ids.identification[1].product_name), "QorLib");
    // Name and product would look the same if the old entry had just been kept. The changed
    // generation id shows that the entry was written anew.
    EXPECT_NE(toUlString(ids.identification[1].this_generation_uid), earlierCopy.thisGenerationUid);
}

// The coded picture's alpha sample depth is written into the picture descriptor and read back into the
// metadata, as is its absence.
TEST_F(MxfWriterTest, AlphaSampleDepthRoundTrips) {
    for (const std::optional<std::uint8_t> depth :
         {std::optional<std::uint8_t>(16), std::optional<std::uint8_t>()}) {
        // The trace shows -1 for the round without a depth.
        SCOPED_TRACE(depth ? int(*depth) : -1);
        StaticMetadata m = clipMetadata(Clip::VideoCodec::ProRes4444);
        m.mxfMetadata.emplace();
        // A reference into m, so the lines below change the metadata that is passed to open().
        auto& picture = m.mxfMetadata->nativePictureEssenceDescriptor;
        picture.type = "coded";
        picture.coded.emplace();
        picture.coded->horizontalSubsampling = 1;
        picture.coded->verticalSubsampling = 1;
        picture.coded->alphaSampleDepth = depth;
        {
            MxfWriter writer(path());
            writer.open(m);
            Frame(5000, 0, 0, 0).pushTo(writer, 0, m);
            writer.close();
        }
        {
            MxfReadBack file(path());
            ASSERT_EQ(file.openResult(), 0);
            // Presence has a field of its own in the descriptor, so the depth is compared just in
            // the round where one was given.
            EXPECT_EQ(file.pictureDescriptor().alpha_sample_depth_present, depth ? 1 : 0);
            if (depth)
                EXPECT_EQ(file.pictureDescriptor().alpha_sample_depth, *depth);
        }
        Input::MxfSource source(path());
        StaticMetadata read;
        source.staticMetadata(read);
        ASSERT_TRUE(read.mxfMetadata && read.mxfMetadata->nativePictureEssenceDescriptor.coded);
        // Compares two optionals: equal if both are empty or both hold the same depth, which
        // covers both rounds with one line.
        EXPECT_EQ(read.mxfMetadata->nativePictureEssenceDescriptor.coded->alphaSampleDepth, depth);
        // Both rounds use the same path, so the file is removed and the next round cannot read
        // this one's result.
        std::filesystem::remove(path());
    }
}
