// Milliseconds to read wide tool reports of 5,000, 20,000 and 80,000 fields: the kit flattener
// (an ExifTool -ee report, one record) and the MediaInfo reader (one General track), each next to
// nlohmann's plain parse of the same text, the peer. Exits 1 when a reader loses fields.
// Run by hand: bench_tool_json [repeats]
#include "GenericRawKit/RawMetadataParser.h"
#include "Services/Tools/MediaInfoMetadataParser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Best of `repeats` runs, in milliseconds.
double bestMs(int repeats, const std::function<void()>& run) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

std::string members(int fields, const char* prefix) {
    std::string text;
    for (int i = 0; i < fields; ++i) {
        if (i)
            text += ',';
        text +=
            "\"" + std::string(prefix) + std::to_string(i) + "\":\"" + std::to_string(47.0 + i * 1e-6) + "\"";
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    bool ok = true;
    std::printf("%-10s %8s %10s %10s %9s\n", "reader", "fields", "ours ms", "peer ms", "ours/peer");
    for (int fields : {5'000, 20'000, 80'000}) {
        const std::string exiftool = "[{" + members(fields, "Doc1:GPSLatitude") + "}]";
        const std::string mediainfo = R"({"media":{"@ref":"/x/c.mxf","track":[{"@type":"General",)" +
                                      members(fields, "Extra_") + "}]}}";
        std::size_t kitFields = 0, mediaInfoFields = 0;
        const double kit = bestMs(
            repeats, [&] { kitFields = kb::RawMetadataParser::normalizedJSONFields(exiftool).size(); });
        const double kitPeer = bestMs(repeats, [&] { (void)nlohmann::json::parse(exiftool); });
        const double mi = bestMs(repeats, [&] {
            mediaInfoFields = kb::MediaInfoMetadataParser::sonyXOCNMetadata(mediainfo).rawFields.size();
        });
        const double miPeer = bestMs(repeats, [&] { (void)nlohmann::json::parse(mediainfo); });
        std::printf("%-10s %8d %10.2f %10.2f %9.2f\n", "kit", fields, kit, kitPeer, kit / kitPeer);
        std::printf("%-10s %8d %10.2f %10.2f %9.2f\n", "mediainfo", fields, mi, miPeer, mi / miPeer);
        // Every member once, plus the report's "@ref" and the track's "@type".
        if (kitFields != static_cast<std::size_t>(fields) ||
            mediaInfoFields != static_cast<std::size_t>(fields) + 2) {
            std::fprintf(stderr, "lost fields: kit %zu, mediainfo %zu of %d\n", kitFields, mediaInfoFields,
                         fields);
            ok = false;
        }
    }
    std::printf("ours/peer: the reader's time over the plain parse's (lower is better)\n");
    return ok ? 0 : 1;
}
