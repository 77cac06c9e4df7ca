// Clip record stored-form throughput (write + text, text + read) next to nlohmann's own dump and
// parse of the same document, and microseconds per call of the report formatters that build a new
// ICU formatter each time next to a plain snprintf. Every record must read back equal to itself.
// Run by hand: bench_clip_model [clips] [toolKiB] [rounds]; the JSON rounds alternate which side goes first.
#include "Models/ClipModels.h"
#include "Support/Formatters.h"

#include "support/BenchReport.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kbbench::Clock;
using kbbench::secondsSince;

// Both tool texts get toolBytes characters, so they outweigh the other fields: at the default 100
// KiB a clip carries 204,800 bytes of them. The letter x needs no JSON escaping, so the size of
// the text stays predictable.
kb::ClipMetadata makeClip(int index, std::size_t toolBytes) {
    kb::ClipMetadata clip;
    clip.id = kb::Uuid::random();
    clip.fileName = "A001C" + std::to_string(index) + ".MXF";
    clip.path = "/media/card/" + clip.fileName;
    clip.reelName = "A001";
    clip.fileSizeBytes = 1'234'567'890;
    clip.durationSeconds = 12.5;
    clip.width = 3840;
    clip.height = 2160;
    clip.frameRate = 23.976;
    clip.codec = "XAVC Intra";
    clip.colorInfo = kb::colorInfo(kb::ColorProfilePreset::sonySLog3SGamut3Cine);
    clip.audioTracks = {kb::AudioTrackMetadata{.id = kb::Uuid::random(), .trackIndex = 1, .channelCount = 2}};
    clip.camera = {.manufacturer = "Sony", .model = "FX6"};
    const std::string toolText(toolBytes, 'x');
    clip.rawMetadata = {
        .avFoundation = {{"codec", "xavc"}}, .ffprobeJSON = toolText, .exifToolJSON = toolText};
    clip.createdAt =
        kb::TimePoint{} + std::chrono::seconds(1'700'000'000); // whole seconds: read back exactly
    clip.status = kb::ClipStatus::readable;
    return clip;
}

} // namespace

int main(int argc, char** argv) {
    // Takes the locale from the environment. From here on snprintf follows it too, for instance in
    // its decimal separator.
    std::setlocale(LC_ALL, "");
    const int clips = argc > 1 ? std::atoi(argv[1]) : 1000;
    // The size_t factor makes the multiplication unsigned and as wide as a size: the default gives
    // 100 * 1024 = 102,400 bytes per tool text.
    const std::size_t toolBytes = (argc > 2 ? std::atoi(argv[2]) : 100) * std::size_t{1024};
    // At least one round runs, so the sample sets below are never asked for the best of nothing.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    std::vector<kb::ClipMetadata> records;
    for (int i = 0; i < clips; ++i)
        records.push_back(makeClip(i, toolBytes));

    std::vector<std::string> texts;
    std::size_t bytes = 0;
    // These texts are made outside the timing and kept. They are the input of both reading sides
    // and of the equality check at the end, and their summed length is the megabyte figure behind
    // the rates.
    for (const auto& clip : records) {
        texts.push_back(kb::toJson(clip).dump());
        bytes += texts.back().size();
    }

    // The peer: nlohmann alone on the same documents.
    std::vector<nlohmann::json> docs;
    // Parsed ahead of the timed part, so that the peer's writing side measures dump() alone.
    for (const auto& text : texts)
        docs.push_back(nlohmann::json::parse(text));
    // Timed without keeping the texts, as the peer does, so both reuse the same memory. Rounds alternate
    // which side goes first; the best of each is reported.
    std::size_t written = 0, readBack = 0, peerBytes = 0;
    kbbench::Samples write, peerDump, read, peerParse;
    kbbench::alternate(
        rounds, write, peerDump,
        [&] {
            // Reset on entry, so after the last round it holds the length of one pass. peerBytes
            // instead grows over all rounds, which is fine because it is used just to keep results
            // alive.
            written = 0;
            for (const auto& clip : records)
                written += kb::toJson(clip).dump().size();
        },
        [&] {
            for (const auto& doc : docs)
                peerBytes += doc.dump().size();
        });
    kbbench::alternate(
        rounds, read, peerParse,
        [&] {
            // Counts the records of one round that came back with a value. Without the reset the
            // count would be a multiple of the record count, and the final check would fail
            // whenever more than one round ran.
            readBack = 0;
            for (const auto& text : texts)
                readBack += kb::ClipMetadata::fromJson(nlohmann::json::parse(text)).has_value();
        },
        [&] {
            for (const auto& text : texts)
                peerBytes += nlohmann::json::parse(text).size();
        });
    const double writeSeconds = write.best(), readSeconds = read.best();
    const double peerDumpSeconds = peerDump.best(), peerParseSeconds = peerParse.best();
    // The lengths from both sides flow into sink further down, which the exit check reads. That
    // use keeps the compiler from dropping the measured work as dead code.
    peerBytes += written;

    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("clips %d, %.1f MB of JSON\n", clips, mb);
    kbbench::reportRate("clip records to text", "toJson+dump", writeSeconds, "nlohmann dump", peerDumpSeconds,
                        mb, "MB");
    kbbench::reportRate("clip records from text", "parse+fromJson", readSeconds, "nlohmann parse",
                        peerParseSeconds, mb, "MB");

    const int calls = 20000;
    std::size_t sink = peerBytes;
    auto start = Clock::now();
    // The argument grows from 0 to 1,234,567 * 19,999, about 24.7 billion, so the texts cover
    // several magnitudes. The LL suffix is needed, as this is past the range of a 32-bit int.
    for (int i = 0; i < calls; ++i)
        sink += kb::ReportFormatters::fileSize(1'234'567LL * i).size();
    const double fileSizeMicros = secondsSince(start) / calls * 1e6;
    start = Clock::now();
    for (int i = 0; i < calls; ++i)
        sink += kb::ReportFormatters::integer(12345LL * i).size();
    const double integerMicros = secondsSince(start) / calls * 1e6;
    start = Clock::now();
    const auto now = std::chrono::system_clock::now();
    // Dates get a tenth of the calls, 2,000, and the division below uses the same count. The
    // formatter is fetched inside the loop, so the figure includes getting it as well as
    // formatting.
    for (int i = 0; i < calls / 10; ++i)
        sink += kb::ReportFormatters::dateFormatter().format(now).size();
    const double dateMicros = secondsSince(start) / (calls / 10) * 1e6;
    start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        char buffer[32];
        // snprintf returns the text length, which feeds sink. The longest text, "24690.1 MB",
        // takes 10 characters plus the terminator and fits the 32-byte buffer.
        sink += static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, "%.1f MB", 1.234567 * i));
    }
    const double snprintfMicros = secondsSince(start) / calls * 1e6;
    const double snprintfSeconds = snprintfMicros / 1e6;
    // The averages are held in microseconds and divided by 1e6 again here, so the report helper
    // gets seconds for both sides.
    kbbench::reportTime("file size text", "ReportFormatters::fileSize", fileSizeMicros / 1e6, "snprintf",
                        snprintfSeconds, "us");
    kbbench::reportTime("integer text", "ReportFormatters::integer", integerMicros / 1e6, "snprintf",
                        snprintfSeconds, "us");
    kbbench::reportTime("date text", "dateFormatter+format", dateMicros / 1e6, "snprintf", snprintfSeconds,
                        "us");

    std::size_t equal = 0;
    // Parses once more outside the timing. A result without a value compares unequal to the
    // record, so a failed read lowers this count as a wrong field would.
    for (std::size_t i = 0; i < records.size(); ++i)
        equal += kb::ClipMetadata::fromJson(nlohmann::json::parse(texts[i])) == records[i];
    if (readBack != records.size() || equal != records.size() || sink == 0) {
        std::fprintf(stderr, "check failed: %zu of %zu records read back, %zu equal\n", readBack,
                     records.size(), equal);
        return 1;
    }
    return 0;
}
