// Writes a ProRes 422 HQ clip of 1920 x 1080 frames with 4 channels of 24-bit sound through MxfWriter (open,
// push every frame, close) and times it next to two peers on the same bytes: `dd` copying the written file
// (the raw write of as many bytes) and `ffmpeg -i x.mxf -map 0 -c copy -f mxf` remuxing it. Best of several
// runs each, every run printed. The written clip is read back with the library's reader; a frame count or
// picture that differs fails the run.
//
// bench_mxf_clip_write [folder [frames [runs]]]
//   defaults: $TMPDIR (or /tmp), 250 frames, 5 runs; the files are removed afterwards.
#include "HostMemBlock.h"
#include "Output/MxfWriter.h"
#include "Output/ProResEncoder/ProResEncoderImpl.h"
#include "Utils/MxfInitializer.h"
#include "support/BenchReport.h"
#include "support/RunProcess.h"

#include "zorvmxf/zorvmxf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace QorLib;

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kChannels = 4, kSamples = 48000 / 25;

// A few distinct ProRes frames (noise, so their size is realistic for HQ) that the clip cycles through.
std::vector<std::vector<std::uint8_t>> encodedFrames() {
    Output::ProResEncoderImpl encoder(Clip::VideoCodec::ProRes422HQ);
    std::vector<std::vector<std::uint8_t>> frames;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-40, 40);
    std::vector<std::uint8_t> picture(std::size_t{kWidth} * kHeight * 8);
    for (int f = 0; f < 4; ++f) {
        for (std::size_t i = 0; i < picture.size(); i += 8) {
            const std::uint16_t y = static_cast<std::uint16_t>((512 + noise(random)) << 6);
            const std::uint16_t samples[4] = {0xFFFF, y, 512 << 6, 512 << 6};
            std::memcpy(picture.data() + i, samples, 8);
        }
        const HostMemBlock block(picture.data(), picture.size());
        const auto encoded = encoder.encodeFrame(kWidth, kHeight, kWidth * 8, block);
        frames.emplace_back(encoded.begin(), encoded.end());
    }
    return frames;
}

StaticMetadata clipMetadata() {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.clipInfo.videoCodec = Clip::VideoCodec::ProRes422HQ;
    m.projectRate.timebase = "25/1";
    m.imageSize.storedSize = {kHeight, kWidth};
    m.imageSize.sampledRect = {kHeight, 0, 0, kWidth};
    m.imageSize.displayRect = {"16/9", kHeight, 0, 0, kWidth};
    m.color->sceneColorEncoding = {Processing::Primaries::Rec709, Processing::WhitePoint::D65,
                                   Processing::TransferCurve::BT1886};
    m.texture->textureGen1.emplace();
    m.audio = Recording::Audio{24, kChannels, "AES3", std::nullopt, 48000};
    m.mxfMetadata.emplace();
    auto& descriptor = m.mxfMetadata->nativePictureEssenceDescriptor;
    descriptor.type = "coded";
    descriptor.componentDepth = 10;
    descriptor.coded.emplace();
    descriptor.coded->horizontalSubsampling = 2;
    descriptor.coded->verticalSubsampling = 1;
    return m;
}

// Seconds spent in open, in the pushes and in close.
struct Split {
    double open = 0, frames = 0, close = 0;
};

Split writeClip(const std::string& path, std::uint32_t frames,
                const std::vector<std::vector<std::uint8_t>>& pictures,
                const std::vector<std::vector<std::uint8_t>>& sound) {
    const StaticMetadata m = clipMetadata();
    std::vector<span<const std::uint8_t>> spans(sound.begin(), sound.end());
    Split split;
    Output::MxfWriter writer(path);
    auto start = kbbench::Clock::now();
    writer.open(m);
    split.open = kbbench::secondsSince(start);
    start = kbbench::Clock::now();
    for (std::uint32_t f = 0; f < frames; ++f) {
        auto& picture = pictures[f % pictures.size()];
        writer.push(
            f,
            std::make_shared<const HostMemBlock>(const_cast<std::uint8_t*>(picture.data()), picture.size()),
            {spans.data(), spans.size()}, DynamicMetadata{}, m);
    }
    split.frames = kbbench::secondsSince(start);
    start = kbbench::Clock::now();
    writer.close();
    split.close = kbbench::secondsSince(start);
    return split;
}

// Frame count and every picture of the written clip against what was pushed.
bool readsBack(const std::string& path, std::uint32_t frames,
               const std::vector<std::vector<std::uint8_t>>& pictures) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Source {
        const std::string* bytes;
    } source{&bytes};
    zorvmxf_callbacks_t callbacks{};
    callbacks.read = [](zorvmxf_media_buffer_t* buffer, std::uint64_t offset, zorvmxf_fileoffset_t position,
                        std::uint64_t count, void* user) -> std::int64_t {
        const std::string& b = *static_cast<Source*>(user)->bytes;
        const auto size = static_cast<std::int64_t>(b.size());
        const std::int64_t at = position.from_end ? size + position.offset : position.offset;
        if (at < 0 || at >= size)
            return 0;
        const auto n = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(size - at));
        std::memcpy(buffer->data + offset, b.data() + at, n);
        return static_cast<std::int64_t>(n);
    };
    callbacks.file_attributes = [](zorvmxf_file_attrib_t* a, void* user) -> std::int32_t {
        a->file_size = static_cast<Source*>(user)->bytes->size();
        return 0;
    };
    callbacks.user_data = &source;
    std::int32_t result = 0;
    zorvmxf_file_t* file = zorvmxf_open(ZORVMXF_OPEN_LENIENT, &result, callbacks);
    std::uint64_t duration = 0;
    bool ok = file && result == 0 && zorvmxf_get_duration(file, &duration) == 0 && duration == frames;
    for (std::uint32_t f = 0; ok && f < frames; ++f) {
        std::uint64_t offset = 0, length = 0;
        const auto& picture = pictures[f % pictures.size()];
        ok = zorvmxf_get_video_frame_span(file, f, &offset, &length) == 0 && length == picture.size() &&
             offset + length <= bytes.size() &&
             std::memcmp(bytes.data() + offset, picture.data(), length) == 0;
    }
    zorvmxf_close(file);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = argc > 1 ? argv[1] : (tmp ? tmp : "/tmp");
    const std::uint32_t frames = argc > 2 ? static_cast<std::uint32_t>(std::max(1, std::atoi(argv[2]))) : 250;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string ours = (folder / "bench_mxf_clip_write.mxf").string();
    const std::string raw = (folder / "bench_mxf_clip_write.raw").string();
    const std::string remux = (folder / "bench_mxf_clip_write.remux.mxf").string();

    MxfInitializer guard;
    const auto pictures = encodedFrames();
    std::vector<std::vector<std::uint8_t>> sound(kChannels, std::vector<std::uint8_t>(kSamples * 3));
    for (std::size_t c = 0; c < kChannels; ++c)
        for (std::size_t i = 0; i < sound[c].size(); ++i)
            sound[c][i] = static_cast<std::uint8_t>(i * (c + 3));

    writeClip(ours, frames, pictures, sound);
    if (!readsBack(ours, frames, pictures)) {
        std::fprintf(stderr, "bench_mxf_clip_write: the written clip does not read back\n");
        return 1;
    }
    const double megabytes = static_cast<double>(std::filesystem::file_size(ours)) / 1e6;
    std::printf("%u frames of %zu bytes ProRes 422 HQ with %u sound channels; %.1f MB written per run\n",
                frames, pictures[0].size(), kChannels, megabytes);

    // dd copies a settled copy of our clip, written back to disk once, not the file the last run has just
    // written (dirty pages in the cache, and removed before each run).
    const std::string settled = ours + ".settled";
    std::filesystem::copy_file(ours, settled, std::filesystem::copy_options::overwrite_existing);
    bool peersOk = kbbench::run({"sync", settled}) == 0;
    double bestOurs = 1e300, bestRaw = 1e300, bestRemux = 1e300;
    for (int r = 0; r < runs; ++r) {
        // Every tool starts without its output file: truncating a large file costs time of its own.
        for (const auto& file : {ours, raw, remux})
            std::filesystem::remove(file);
        Split split;
        double oursSeconds = 0, rawSeconds = 0, remuxSeconds = 0;
        const auto timeOurs = [&] {
            oursSeconds = kbbench::bestSeconds(1, [&] { split = writeClip(ours, frames, pictures, sound); });
        };
        const auto timePeers = [&] {
            rawSeconds = kbbench::bestSeconds(1, [&] {
                peersOk &= kbbench::run({"dd", "status=none", "bs=4M", "if=" + settled, "of=" + raw}) == 0;
            });
            remuxSeconds = kbbench::bestSeconds(1, [&] {
                peersOk &= kbbench::run({"ffmpeg", "-v", "error", "-y", "-i", settled, "-map", "0:v", "-map",
                                         "0:a", "-c", "copy", "-f", "mxf", remux}) == 0;
            });
        };
        // Which side goes first alternates from run to run.
        if (r % 2 == 0) {
            timeOurs();
            timePeers();
        } else {
            timePeers();
            timeOurs();
        }
        std::printf("run %d: MxfWriter %.4f s (open %.4f, frames %.4f, close %.4f)   dd %.4f s (%s)   "
                    "ffmpeg remux %.4f s (%s)\n",
                    r + 1, oursSeconds, split.open, split.frames, split.close, rawSeconds,
                    kbbench::ratioText(oursSeconds, rawSeconds).c_str(), remuxSeconds,
                    kbbench::ratioText(oursSeconds, remuxSeconds).c_str());
        bestOurs = std::min(bestOurs, oursSeconds);
        bestRaw = std::min(bestRaw, rawSeconds);
        bestRemux = std::min(bestRemux, remuxSeconds);
    }
    kbbench::reportRate("mxf clip write vs raw", "MxfWriter", bestOurs, "dd", bestRaw, megabytes, "MB");
    kbbench::reportRate("mxf clip write vs remux", "MxfWriter", bestOurs, "ffmpeg -c copy -f mxf", bestRemux,
                        megabytes, "MB");
    const bool stillGood = readsBack(ours, frames, pictures);
    for (const auto& file : {ours, raw, remux, settled})
        std::filesystem::remove(file);
    if (!peersOk)
        std::fprintf(stderr, "bench_mxf_clip_write: a peer failed\n");
    return stillGood && peersOk ? 0 : 1;
}
