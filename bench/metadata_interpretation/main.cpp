// Milliseconds per clip of MetadataInterpreterRegistry::interpret over stores of 100, 10,000 and
// 100,000 entries (an embedded GPS track gives the large case), printed next to one plain pass
// over all values (the lower bound); then the time of writing an 8192 x 4320 image as a
// 640 x 360 JPEG next to the JPEG encode of an image already that size. The interpreters must find
// the camera, and the preview must come out at most 640 x 360.
// Run by hand: bench_metadata_interpretation [repeats]
#include "Services/Interpreters/MetadataInterpreterRegistry.h"
#include "Services/Stills/PreviewImageNormalizer.h"

#include "support/BenchReport.h"

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using kbbench::Clock;

double msSince(Clock::time_point start) {
    return kbbench::secondsSince(start) * 1e3;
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
    int failures = 0;
    for (int entries : {100, 10'000, 100'000}) {
        auto store = makeStore(entries);
        auto start = Clock::now();
        std::size_t found = 0;
        for (int r = 0; r < repeats; ++r)
            found += registry.interpret(store, clip).camera.manufacturer == "Sony";
        double interpretMs = msSince(start) / repeats;
        start = Clock::now();
        std::size_t sink = 0;
        for (int r = 0; r < repeats; ++r)
            sink += store.joinedValues().size();
        double passMs = msSince(start) / repeats;
        kbbench::reportTime("interpret, " + std::to_string(entries) + " entries", "registry",
                            interpretMs / 1e3, "one pass over the values", passMs / 1e3, "ms");
        if (found == 0 || sink == 0) {
            std::fprintf(stderr, "check failed: no camera maker found in a store of %d entries\n", entries);
            ++failures;
        }
    }

    QImage big(8192, 4320, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    QImage small(640, 360, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    auto out = std::filesystem::temp_directory_path() / "bench_preview_writer.jpg";
    // The first write loads the JPEG plugin; it is left out. Then rounds alternating which goes first, best
    // of each.
    kb::PreviewImageNormalizer::writeImage(small, out, kb::PreviewImageFileType::jpeg, 0.86);
    kbbench::Samples bigWrites, smallWrites;
    kbbench::alternate(
        repeats, bigWrites, smallWrites,
        [&] { kb::PreviewImageNormalizer::writeImage(big, out, kb::PreviewImageFileType::jpeg, 0.86); },
        [&] { kb::PreviewImageNormalizer::writeImage(small, out, kb::PreviewImageFileType::jpeg, 0.86); });
    const double bigMs = bigWrites.best() * 1e3, smallMs = smallWrites.best() * 1e3;
    kb::PreviewImageNormalizer::writeImage(big, out, kb::PreviewImageFileType::jpeg, 0.86);
    const QImage written(QString::fromStdString(out.string()));
    std::filesystem::remove(out);
    kbbench::reportTime("preview writer, best of " + std::to_string(repeats) + " alternated",
                        "8192x4320 -> 640x360", bigMs / 1e3, "640x360 encode only", smallMs / 1e3, "ms");
    if (written.isNull() || written.width() > 640 || written.height() > 360 ||
        (written.width() != 640 && written.height() != 360)) {
        std::fprintf(stderr, "check failed: the preview is %dx%d\n", written.width(), written.height());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
