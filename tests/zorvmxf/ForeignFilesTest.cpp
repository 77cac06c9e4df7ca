// MXF files of other writers (FFmpeg's OP-1a, D-10 and OP-Atom muxers): sound streams whose descriptors
// leave out the optional AES3 items, sound elements carrying several channels (also beside elements of fewer,
// which FFmpeg's delta entries misplace), layouts the reader does not take, and a header whose last set key
// is cut off.
#include "FfmpegMxf.h"
#include "MxfTestSource.h"
#include "WriterHarness.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

using namespace mxftest;

namespace {

struct Foreign : ::testing::Test {
    static void SetUpTestSuite() { dir = new kbtest::TempDir(); }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (!kbtest::haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not available";
    }

    // An FFmpeg file made from the test sources with `args` (inputs, codecs and muxer) before its name.
    // Written to a pipe, the muxer cannot go back to close the header partition: the file stays marked
    // incomplete.
    static std::string ffmpegFile(const std::string& name, const std::vector<std::string>& args,
                                  bool piped = false) {
        const auto path = dir->path() / (name + ".mxf");
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(piped ? "pipe:1" : path.string());
        std::string out;
        if (kbtest::runProgram(argv, piped ? &out : nullptr) != 0)
            throw std::runtime_error("ffmpeg could not write " + name);
        return piped ? out : kbtest::readFile(path);
    }

    // MPEG-2 pictures with a PCM stream of `channels[s]` channels for each s, `frames` frames at `rate`. Each
    // stream has a tone of its own, so that one stream's samples read for another's show.
    static std::string withSound(const std::string& name, const std::string& rate,
                                 const std::vector<int>& channels, int bits, int frames) {
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=s=64x36:r=" + rate};
        for (size_t s = 0; s < channels.size(); ++s)
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=r=48000:f=" + std::to_string(440 + 110 * s)});
        args.insert(args.end(), {"-map", "0:v"});
        for (size_t s = 0; s < channels.size(); ++s)
            args.insert(args.end(), {"-map", std::to_string(s + 1) + ":a", "-ac:a:" + std::to_string(s),
                                     std::to_string(channels[s])});
        const size_t slash = rate.find('/');
        const double fps = slash == std::string::npos
                               ? std::stod(rate)
                               : std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
        args.insert(args.end(), {"-c:v", "mpeg2video", "-c:a", bits == 16 ? "pcm_s16le" : "pcm_s24le", "-t",
                                 std::to_string(frames / fps), "-f", "mxf"});
        return ffmpegFile(name, args);
    }

    // The PCM bytes of sound stream `stream` as FFmpeg's demuxer hands them out.
    static std::string pcmOf(const std::string& name, const std::string& bytes, int stream, int bits) {
        const auto in = dir->path() / (name + ".in.mxf");
        const auto out = dir->path() / (name + ".pcm");
        std::ofstream(in, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-i", in.string(), "-map",
                                "0:a:" + std::to_string(stream), "-c:a", "copy", "-f",
                                bits == 16 ? "s16le" : "s24le", out.string()}) != 0)
            throw std::runtime_error("ffmpeg could not extract the sound");
        return kbtest::readFile(out);
    }

    static kbtest::TempDir* dir;
};
kbtest::TempDir* Foreign::dir = nullptr;

} // namespace

// Every package of a file with sound splits, its sample count is counted per channel of its element (whatever
// the number of channels in one element, which the reader tells), and each stream's span holds exactly what
// FFmpeg wrote for it. Streams of different channel counts too: FFmpeg's delta entry array places every
// element as if it had the first one's size, while the packages hold each behind the one before, so behind a
// stereo element the array points into other bytes.
TEST_F(Foreign, SoundStreamsAndMultiChannelElementsReadAsWritten) {
    struct Case {
        const char* name;
        const char* rate;
        std::vector<int> channels; // per stream
        int bits;
        std::vector<uint32_t> samples; // per frame, repeating
    };
    const Case cases[] = {
        {"two-mono-25", "25", {1, 1}, 24, {1920}},
        {"stereo-2997", "30000/1001", {2}, 24, {1602, 1601, 1602, 1601, 1602}},
        {"eight-channels-25", "25", {8}, 16, {1920}},
        {"two-stereo-5994", "60000/1001", {2, 2}, 24, {801, 801, 800, 801, 801}},
        {"stereo-mono-mono-25", "25", {2, 1, 1}, 24, {1920}},
        {"stereo-mono-mono-2997", "30000/1001", {2, 1, 1}, 24, {1602, 1601, 1602, 1601, 1602}},
        {"mono-stereo-mono-25", "25", {1, 2, 1}, 24, {1920}},
        {"mono-mono-stereo-2997", "30000/1001", {1, 1, 2}, 24, {1602, 1601, 1602, 1601, 1602}},
        {"eight-stereo-mono-16-bit-25", "25", {8, 2, 1}, 16, {1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int frames = 10;
        MemoryFile source{withSound(c.name, c.rate, c.channels, c.bits, frames)};
        int32_t result = 0;
        FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
        ASSERT_TRUE(file) << result;
        uint32_t streams = 0;
        ASSERT_EQ(zorvmxf_number_of_audio_streams_get(file.get(), &streams), 0);
        ASSERT_EQ(streams, c.channels.size());
        for (uint32_t s = 0; s < streams; ++s) {
            // FFmpeg leaves out the reference level and the channel status: they read as absent.
            zorvmxf_aes3_sound_essence_descriptor_t* sound = nullptr;
            ASSERT_EQ(zorvmxf_aes3_sound_essence_descriptor_get(file.get(), s, &sound), 0);
            EXPECT_EQ(sound->quantization_bits, static_cast<uint32_t>(c.bits));
            EXPECT_EQ(sound->sample_rate.num, 48000);
            EXPECT_EQ(sound->audio_ref_level, 0);
            EXPECT_EQ(sound->channel_status_mode, 0);
            EXPECT_EQ(sound->fixed_channel_status_data[0], 0);
            uint32_t channels = 0;
            ASSERT_EQ(zorvmxf_number_of_audio_channels_get(file.get(), s, &channels), 0);
            EXPECT_EQ(channels, static_cast<uint32_t>(c.channels[s]));
        }
        uint32_t channels = 0;
        EXPECT_EQ(zorvmxf_number_of_audio_channels_get(file.get(), streams, &channels), ZORVMXF_ERR_RANGE);
        std::vector<std::string> pcm;
        for (uint32_t s = 0; s < streams; ++s)
            pcm.push_back(pcmOf(c.name, source.bytes, static_cast<int>(s), c.bits));
        uint64_t duration = 0;
        ASSERT_EQ(zorvmxf_get_duration(file.get(), &duration), 0);
        ASSERT_EQ(duration, static_cast<uint64_t>(frames));
        uint64_t done = 0; // samples per channel before this frame
        for (uint64_t n = 0; n < duration; ++n) {
            const uint32_t expected = c.samples[n % c.samples.size()];
            Frame f = readFrame(file.get(), source, n);
            ASSERT_EQ(f.code, 0) << "frame " << n;
            EXPECT_EQ(f.data.samples_per_channel, expected) << "frame " << n;
            uint32_t samples = 0;
            ASSERT_EQ(zorvmxf_get_audio_samples(file.get(), n, &samples), 0);
            EXPECT_EQ(samples, expected) << "frame " << n;
            uint64_t cp = 0;
            ASSERT_EQ(zorvmxf_get_cp_offset(file.get(), n, &cp), 0);
            for (uint32_t s = 0; s < streams; ++s) {
                const uint64_t sampleBytes = static_cast<uint64_t>(c.channels[s]) * c.bits / 8;
                uint64_t offset = 0, length = 0;
                ASSERT_EQ(zorvmxf_get_audio_frame_span(file.get(), n, s, &offset, &length), 0)
                    << n << "/" << s;
                ASSERT_EQ(length, expected * sampleBytes) << n << "/" << s;
                ASSERT_LE(offset + length, source.bytes.size());
                ASSERT_LE((done + expected) * sampleBytes, pcm[s].size());
                const std::string written = pcm[s].substr(done * sampleBytes, length);
                EXPECT_EQ(source.bytes.substr(offset, length), written) << "frame " << n << " stream " << s;
                // The same where the split package places it.
                EXPECT_EQ(soundChannelOf(file.get(), f, n, s, static_cast<uint32_t>(length)), written)
                    << "frame " << n << " stream " << s;
            }
            done += expected;
        }
    }
}

// Well-formed files of layouts the reader does not take (the essence in the header partition, no body
// partition) are reported as not supported, not as damaged.
TEST_F(Foreign, EssenceInTheHeaderPartitionIsNotSupported) {
    const std::vector<std::string> dnx = {"-f", "lavfi", "-i", "testsrc2=s=256x144:r=25", "-frames:v", "3"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = dnx;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    std::vector<std::string> d10 = mxftest::d10Arguments();
    d10.insert(d10.end(), {"-f", "mxf_d10"});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool piped;
    };
    const std::vector<std::string> dnxhr =
        with({"-c:v", "dnxhd", "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p", "-f", "mxf"});
    const Case cases[] = {
        {"d10", d10, false},
        {"dnxhd",
         {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25", "-frames:v", "1", "-c:v", "dnxhd", "-b:v", "36M",
          "-pix_fmt", "yuv422p", "-f", "mxf"},
         false},
        {"dnxhr", dnxhr, false},
        {"dnxhr-incomplete", dnxhr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile source{ffmpegFile(c.name, c.args, c.piped)};
        if (c.piped) {
            ASSERT_EQ(source.bytes.substr(13, 2), std::string("\x02\x01", 2))
                << "header partition open, incomplete";
        }
        for (const int32_t flags : {ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, 0}) {
            int32_t result = 0;
            FileHandle file = openMemory(source, flags, &result);
            EXPECT_FALSE(file);
            EXPECT_EQ(result, ZORVMXF_ERR_NOT_SUPPORTED) << "flags " << flags;
        }
    }
}

namespace {

// Our clip with the header metadata of every partition ending in a bare set key (no length behind it), and
// the material package renamed so that the search for it walks on to that key. Also returns where the header
// partition's metadata ends.
std::string headerEndingInABareKey(size_t* headerEnd) {
    mxfwrite::Writer w(mxfwrite::rawSpec());
    EXPECT_EQ(w.writeAll(), 0);
    std::string b = w.sink.bytes;
    const std::string materialPackage("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01\x36\x00", 16);
    for (const mxfwrite::Pack& p : mxfwrite::partitions(b)) {
        if (p.headerBytes == 0)
            continue;
        // The header byte count starts behind the fill that follows the pack.
        size_t start = p.at + p.total;
        mxfwrite::Klv fill;
        if (mxfwrite::readKlv(b, start, &fill) && fill.key.compare(8, 5, "\x03\x01\x02\x10\x01", 5) == 0)
            start += fill.total();
        const size_t end = start + p.headerBytes;
        std::vector<mxfwrite::Klv> items = mxfwrite::klvs(b, start, end);
        EXPECT_FALSE(items.empty());
        if (items.empty())
            return b;
        const mxfwrite::Klv last = items.back();
        EXPECT_EQ(last.at + last.total(), end);
        EXPECT_GE(last.length, 16u);
        EXPECT_EQ(last.header, 20u);
        // The trailing fill gives up 16 bytes to a bare key of the kind searched for.
        const uint64_t shorter = last.length - 16;
        for (int i = 0; i < 3; ++i)
            b[last.at + 17 + i] = static_cast<char>(shorter >> (8 * (2 - i)));
        b.replace(end - 16, 16, materialPackage);
        for (const mxfwrite::Klv& item : items)
            if (item.key == materialPackage)
                b[item.at + 14] = 0x7f;
        if (p.kind == 2)
            *headerEnd = end;
    }
    return b;
}

} // namespace

// A header whose last set key has no length behind it is damaged (-9), and the library reads no byte past the
// header metadata to report it: neither when it opens the file (the header buffer ends right there) nor when
// the header is fed to the streaming parser in a buffer that ends there.
TEST(ForeignFiles, BareSetKeyAtTheEndOfTheHeaderIsNotReadPast) {
    size_t headerEnd = 0;
    const std::string bytes = headerEndingInABareKey(&headerEnd);
    ASSERT_GT(headerEnd, 0u);
    {
        ErrorLog log;
        MemoryFile source{bytes};
        int32_t result = 0;
        FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
        EXPECT_FALSE(file);
        EXPECT_EQ(result, ZORVMXF_ERR_INVALID);
        EXPECT_TRUE(log.any("faulty material package"));
        // The claimed length would come from the byte after the header buffer.
        EXPECT_FALSE(log.any("length error"));
    }
    {
        ErrorLog log;
        zorvmxf_callbacks_t none{};
        int32_t result = 0;
        FileHandle stream(zorvmxf_stream_init(ZORVMXF_OPEN_LENIENT, &result, none));
        ASSERT_TRUE(stream) << result;
        std::vector<uint8_t> header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headerEnd));
        zorvmxf_media_buffer_t buffer{};
        buffer.data = header.data();
        EXPECT_EQ(zorvmxf_stream_feed(stream.get(), &buffer, static_cast<uint32_t>(header.size())),
                  ZORVMXF_ERR_INVALID);
        EXPECT_FALSE(log.any("length error"));
    }
}
