// Writes 4096 x 2160 RGB half EXR frames with piz, zip and no compression through ExrWriter (float
// picture in, half stored) and directly through Imf::OutputFile from the same picture as halves. Prints
// ours, the direct write and their ratio per compression; exits non-zero when the two files do not
// decode to the same pixels.
#include "HostMemBlock.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "support/BenchReport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <unistd.h>

using namespace QorLib;

namespace {

// Encodes one synthetic picture with three compressions, each time through the clip sink and
// through OpenEXR directly, and keeps the shortest time of each side. The picture is prepared once
// as floats for the sink and once as halves for the direct write, both before any clock starts.
// After the timed runs of a compression, both files are decoded to floats and compared, so the
// check stays out of the timings. Both sides overwrite their own file on every run, so the
// comparison sees the last one written.
constexpr int kWidth = 4096, kHeight = 2160;

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// OpenEXR takes a frame buffer of the channels' own type, so the direct write gets the half picture
// ready-made: ours has to convert from float within its time, the direct write does not.
void writeDirect(const std::string& path, std::vector<half>& picture, Imf::Compression compression) {
    // The slices describe interleaved halves of 2 bytes: a pixel is 6 bytes and a row 6 * 4096 =
    // 24576, so G of the second pixel lies at byte 2 + 6 = 8. The file is finished when the
    // OutputFile is destroyed on return, which puts that work inside the caller's timing.
    Imf::Header header(kWidth, kHeight);
    header.compression() = compression;
    for (const char* c : {"R", "G", "B"})
        header.channels().insert(c, Imf::Channel(Imf::HALF));
    Imf::OutputFile file(path.c_str(), header, static_cast<int>(std::thread::hardware_concurrency()));
    Imf::FrameBuffer fb;
    char* base = reinterpret_cast<char*>(picture.data());
    for (int k = 0; k < 3; ++k)
        fb.insert(k == 0   ? "R"
                  : k == 1 ? "G"
                           : "B",
                  Imf::Slice(Imf::HALF, base + k * 2, 6, std::size_t(6) * kWidth));
    file.setFrameBuffer(fb);
    file.writePixels(kHeight);
}

// Asking for FLOAT slices makes OpenEXR widen the stored halves, which loses nothing, so equal
// vectors mean equal stored values. The last line is inclusive, hence kHeight - 1. The buffer is
// laid out for a file of exactly kWidth by kHeight starting at the origin.
std::vector<float> decode(const std::string& path) {
    Imf::InputFile file(path.c_str());
    std::vector<float> values(std::size_t(kWidth) * kHeight * 3);
    Imf::FrameBuffer fb;
    char* base = reinterpret_cast<char*>(values.data());
    for (int k = 0; k < 3; ++k)
        fb.insert(k == 0   ? "R"
                  : k == 1 ? "G"
                           : "B",
                  Imf::Slice(Imf::FLOAT, base + k * 4, 12, std::size_t(12) * kWidth));
    file.setFrameBuffer(fb);
    file.readPixels(0, kHeight - 1);
    return values;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto dir = std::filesystem::temp_directory_path() / ("bench_exr_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<float> picture(std::size_t(kWidth) * kHeight * 3);
    // Gives multiples of 1/1024 from 0 up to just under 4. From 2 upwards halves are 1/512 apart,
    // so some values must be rounded: index 1 gives 2481/1024, which lies midway between two
    // halves and becomes 2480/1024. The pixel comparison therefore also covers how the sink
    // rounds.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<float>((i * 2654435761u) % 4096) / 1024.0f;
    std::vector<half> halves(picture.begin(), picture.end());

    StaticMetadata m;
    // Has to run before m.color is dereferenced below; the same goes for addEmptyCaptureSets and
    // d.sensorState.
    addEmptyCameraSets(m);
    m.application.pixelFormat = PixelFormat::RgbFloatInterleaved;
    m.imageSize.storedSize = {kHeight, kWidth};
    // 4096/2160 reduces to 256/135 when both are divided by 16.
    m.imageSize.displayRect = {"256/135", kHeight, 0, 0, kWidth};
    m.projectRate.timebase = "24/1";
    m.color->sceneColorEncoding = {Processing::Primaries::AP0, Processing::WhitePoint::D60,
                                   Processing::TransferCurve::Linear};
    DynamicMetadata d;
    addEmptyCaptureSets(d);
    d.sensorState->exposureTime = "1/48";
    d.sensorState->sensorSampleRate = "24/1";
    // The block is sized in bytes, 4 per float: 4096 * 2160 * 3 * 4 = 106168320.
    const auto block = std::make_shared<const HostMemBlock>(reinterpret_cast<std::uint8_t*>(picture.data()),
                                                            picture.size() * 4);
    bool same = true;
    // Pairs the sink's codec name with the OpenEXR compression that the direct write must use, so
    // that both files are encoded alike.
    struct Codec {
        const char* codec;
        Imf::Compression compression;
    };
    for (const Codec& c :
         {Codec{"exr_piz/f16", Imf::PIZ_COMPRESSION}, Codec{"exr_zip/f16", Imf::ZIP_COMPRESSION},
          Codec{"exr_uncompressed/f16", Imf::NO_COMPRESSION}}) {
        const std::string ours = (dir / "ours.exr").string(), direct = (dir / "direct.exr").string();
        auto writer = Output::ClipSinkFactory::instance().open(ours, c.codec);
        // Opening the sink is left out of the timing, while every direct write creates its file
        // anew inside its own.
        writer->open(m);
        double bestOurs = 1e30, bestDirect = 1e30;
        for (int r = 0; r < runs; ++r) {
            auto start = std::chrono::steady_clock::now();
            writer->push(0, block, {}, d, m);
            bestOurs = std::min(bestOurs, seconds(start));
            start = std::chrono::steady_clock::now();
            writeDirect(direct, halves, c.compression);
            bestDirect = std::min(bestDirect, seconds(start));
        }
        // The writer is still open here, so this relies on push leaving a complete file behind.
        // After one mismatch the remaining compressions are timed but no longer decoded.
        same = same && decode(ours) == decode(direct);
        std::printf("exr %-22s best of %d: ours %.1f ms, direct Imf::OutputFile %.1f ms, %s\n", c.codec, runs,
                    bestOurs * 1e3, bestDirect * 1e3, kbbench::ratioText(bestOurs, bestDirect).c_str());
    }
    std::filesystem::remove_all(dir);
    if (!same)
        std::printf("pixels differ between the two files\n");
    return same ? 0 : 1;
}
