// Benchmarks: one 60-field display row per clip, the preset validator on a 500 KB tool
// text, and grouping 10,000 clips into 50 reels, each beside a plain-string peer.
#include "Models/CameraReport.h"
#include "Models/MetadataDisplaySettings.h"
#include "Models/ProductionPresetValidator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

using namespace kb;

namespace {

ClipMetadata sampleClip(int i) {
    ClipMetadata c;
    c.id = Uuid::random();
    c.fileName = "A" + std::to_string(i % 977) + "_C" + std::to_string(i) + ".mov";
    c.path = "/Volumes/CARD_A/" + c.fileName;
    c.reelName = "Reel " + std::to_string(i % 50);
    c.fileSizeBytes = 1'234'567'890 + i;
    c.durationSeconds = 12.5;
    c.width = 3840;
    c.height = 2160;
    c.frameRate = 23.976;
    c.codec = "Apple ProRes 422 HQ";
    c.camera.manufacturer = "Sony";
    c.camera.model = "ILME-FX6";
    c.recording.shutter = "180 Degrees";
    c.createdAt = TimePoint{} + std::chrono::seconds(1'700'000'000);
    c.modifiedAt = c.createdAt;
    c.warnings = {"RAW SDK unavailable", "low light"};
    return c;
}

void DisplayRow(benchmark::State& state) {
    const ClipMetadata clip = sampleClip(1);
    for (auto _ : state)
        for (MetadataDisplayField f : allMetadataDisplayFields())
            benchmark::DoNotOptimize(displayValue(f, clip));
}
BENCHMARK(DisplayRow);

// Peer: 60 short texts assembled with snprintf.
void PlainRow(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state)
        for (int i = 0; i < 60; ++i) {
            std::snprintf(buffer, sizeof buffer, "%d x %d", 3840, i);
            benchmark::DoNotOptimize(std::string(buffer));
        }
}
BENCHMARK(PlainRow);

std::string bigToolText() {
    std::string text;
    while (text.size() < 500'000)
        text += R"("SomeTag":"Some value with words and numbers 12345",)";
    return text + R"("Software":"Atomos")";
}

void ValidatorEncoderSearch(benchmark::State& state) {
    ClipMetadata clip = sampleClip(1);
    clip.rawMetadata.exifToolJSON = bigToolText();
    ProductionPreset preset;
    preset.isEnabled = true;
    preset.allowedEncoderSoftware = {"Final Cut Pro"};
    const ProductionPresetValidator validator;
    for (auto _ : state)
        benchmark::DoNotOptimize(validator.applying(preset, clip));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 500'000);
}
BENCHMARK(ValidatorEncoderSearch);

// Peer: one memmem per known name over the same bytes.
void PlainSubstringSearch(benchmark::State& state) {
    const std::string text = bigToolText();
    for (auto _ : state)
        for (const char* name : {"davinci resolve", "adobe premiere", "adobe media encoder", "final cut pro",
                                 "compressor", "quicktime", "atomos", "ninja"})
            benchmark::DoNotOptimize(memmem(text.data(), text.size(), name, std::strlen(name)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 500'000);
}
BENCHMARK(PlainSubstringSearch);

void ReelGrouping(benchmark::State& state) {
    std::vector<ClipMetadata> clips;
    for (int i = 0; i < 10'000; ++i)
        clips.push_back(sampleClip(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(groupClipsByReel(clips));
}
BENCHMARK(ReelGrouping)->Unit(benchmark::kMillisecond);

// Peer: sorting the same 10,000 file names as plain strings.
void PlainNameSort(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < 10'000; ++i)
        names.push_back(sampleClip(i).fileName);
    for (auto _ : state) {
        auto copy = names;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(PlainNameSort)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
