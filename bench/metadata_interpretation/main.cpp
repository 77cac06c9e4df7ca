// Milliseconds per clip of MetadataInterpreterRegistry::interpret over stores of 100, 10,000 and
// 100,000 entries (an embedded GPS track gives the large case), printed next to one plain pass
// over all values (the lower bound); then the time of writing an 8192 x 4320 image as a
// 640 x 360 JPEG next to the JPEG encode of an image already that size.
// Run by hand: bench_metadata_interpretation [repeats]
#include "Services/MetadataInterpreterRegistry.h"
#include "Services/PreviewImageNormalizer.h"

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

kb::NormalizedMetadata makeStore(int entries) {
    std::vector<kb::NormalizedMetadata::Entry> fields{{"devicemanufacturer", "Sony"},
                                                      {"devicemodelname", "ILME-FX6"},
                                                      {"capturegammaequation", "s-log3-cine"},
                                                      {"timecode", "01:00:00:00"}};
    for (int i = static_cast<int>(fields.size()); i < entries; ++i)
        fields.emplace_back("doc" + std::to_string(i) + "gpslatitude", std::to_string(47.0 + i * 1e-6));
    return kb::NormalizedMetadata(std::move(fields));
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    kb::MetadataInterpreterRegistry registry(kb::MetadataInterpreterRegistry::defaultInterpreters());
    kb::ClipMetadata clip;
    clip.path = "/media/card/C0001.MP4";
    std::printf("%10s %14s %14s\n", "entries", "interpret ms", "one pass ms");
    for (int entries : {100, 10'000, 100'000}) {
        auto store = makeStore(entries);
        auto start = Clock::now();
        std::size_t sink = 0;
        for (int r = 0; r < repeats; ++r)
            sink += registry.interpret(store, clip).candidates.size();
        double interpretMs = msSince(start) / repeats;
        start = Clock::now();
        for (int r = 0; r < repeats; ++r)
            sink += store.joinedValues().size();
        double passMs = msSince(start) / repeats;
        std::printf("%10d %14.2f %14.3f   (%zu)\n", entries, interpretMs, passMs, sink % 10);
    }

    QImage big(8192, 4320, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    QImage small(640, 360, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    auto out = std::filesystem::temp_directory_path() / "bench_preview_writer.jpg";
    auto start = Clock::now();
    kb::PreviewImageNormalizer::writeImage(big, out, kb::PreviewImageFileType::jpeg, 0.86);
    double bigMs = msSince(start);
    start = Clock::now();
    kb::PreviewImageNormalizer::writeImage(small, out, kb::PreviewImageFileType::jpeg, 0.86);
    double smallMs = msSince(start);
    std::filesystem::remove(out);
    std::printf("preview writer: 8192x4320 -> 640x360 %.1f ms, 640x360 encode only %.1f ms\n", bigMs,
                smallMs);
    return 0;
}
