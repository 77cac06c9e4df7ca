// Point system for preview streams: small, easily decoded streams and attached pictures win.
#include "Services/Tools/FFprobePreviewStreamSelector.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/ToolJson.h"
#include "Services/Tools/MetadataText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kb::FFprobePreviewStreamSelector {

namespace {

using json = nlohmann::ordered_json;

// Each field is optional because a report may leave it out; absence is settled later, in pixelsOf
// and score, not while reading.
struct PreviewStream {
    std::optional<std::int64_t> index;
    std::optional<std::string> codecType;
    std::optional<std::string> codecName;
    std::optional<std::string> codecTagString;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> attachedPic;
};

// Sits below every real score: the size penalty in score is at most about 9.2e13 points, so no
// scored stream can reach this value.
constexpr std::int64_t kUnusable = std::numeric_limits<std::int64_t>::min();

[[noreturn]] void bad(const std::string& what) {
    throw FFprobePreviewDecodeError(what);
}

std::optional<std::int64_t> optInt(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_number_unsigned() && it->get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
        return std::int64_t(it->get<std::uint64_t>());
    // A whole number written as 1920.0 is accepted, while 1920.5 falls through to the error. The
    // 9.2e18 bound keeps the cast inside the 64-bit range.
    if (it->is_number_float() && std::trunc(it->get<double>()) == it->get<double>() &&
        std::fabs(it->get<double>()) < 9.2e18)
        return std::int64_t(it->get<double>());
    bad(std::string("\"") + key + "\" is not an integer");
}

std::optional<std::string> optText(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        bad(std::string("\"") + key + "\" is not a string");
    return it->get<std::string>();
}

// Width x height; a product beyond 64 bits saturates instead of overflowing.
std::int64_t pixelsOf(const PreviewStream& s) {
    // A missing side counts as 0, so a stream with only one dimension has 0 pixels.
    std::int64_t w = s.width.value_or(0), h = s.height.value_or(0), out = 0;
    // Sides of opposite sign saturate at the negative end, one above the minimum, which keeps the
    // result distinct from kUnusable.
    if (__builtin_mul_overflow(w, h, &out))
        return ((w < 0) != (h < 0)) ? std::numeric_limits<std::int64_t>::min() + 1
                                    : std::numeric_limits<std::int64_t>::max();
    return out;
}

// With a 1920x1080 h264 stream and a 160x120 mjpeg cover, the cover gets 1000 + 300 + 500 + 400 =
// 2200 and the main stream 300 + 250 - 20 = 530, so the cover is chosen.
std::int64_t score(const PreviewStream& s, std::int64_t maxPixels) {
    const std::int64_t pixels = pixelsOf(s);
    const std::string name = kittext::asciiLower(s.codecName ? *s.codecName : s.codecTagString.value_or(""));
    // A known size or a known codec name is enough to be scored; only a stream with neither is
    // ruled out.
    if (pixels == 0 && (name.empty() || name == "unknown"))
        return kUnusable;
    std::int64_t points = 0;
    if (pixels > 0) {
        if (maxPixels < 1)
            points += pixels <= 2'073'600 ? 300 : 0;
        else
            points += (pixels < maxPixels ? 1000 : 0) + (pixels <= 2'073'600 ? 300 : 0);
    }
    // Both spellings share one award, so "mjpeg" gets 500 once. It does not contain "mpeg" and so
    // misses the 250 below.
    if (name.find("mjpeg") != std::string::npos || name.find("jpeg") != std::string::npos)
        points += 500;
    if (metatext::containsWord(name, "h264") || metatext::containsWord(name, "avc"))
        points += 250;
    else if (name.find("mpeg") != std::string::npos)
        points += 250;
    if (s.attachedPic && *s.attachedPic == 1)
        points += 400;
    // Integer division takes one point per full 100,000 pixels: 3840x2160 is 8,294,400 pixels and
    // loses 82.
    if (pixels > 0)
        points -= pixels / 100'000;
    return points;
}

} // namespace

std::optional<FFprobePreviewStream> selectPreviewStream(std::string_view ffprobeJson) {
    json root;
    try {
        root = ToolJson::parse(ffprobeJson, ToolJson::Overflow::null);
    } catch (const ToolJsonError& e) {
        throw FFprobePreviewDecodeError(e.what());
    }
    if (!root.is_object())
        bad("ffprobe report is not an object");
    std::vector<PreviewStream> candidates;
    auto streams = root.find("streams");
    if (streams != root.end() && !streams->is_null()) {
        if (!streams->is_array())
            bad("\"streams\" is not an array");
        // Types are checked on every stream before the video filter, so a malformed audio stream
        // also fails the whole report.
        for (const auto& st : *streams) {
            if (!st.is_object())
                bad("a stream is not an object");
            PreviewStream s;
            s.index = optInt(st, "index");
            s.codecType = optText(st, "codec_type");
            s.codecName = optText(st, "codec_name");
            s.codecTagString = optText(st, "codec_tag_string");
            s.width = optInt(st, "width");
            s.height = optInt(st, "height");
            auto disp = st.find("disposition");
            if (disp != st.end() && !disp->is_null()) {
                if (!disp->is_object())
                    bad("\"disposition\" is not an object");
                s.attachedPic = optInt(*disp, "attached_pic");
            }
            // The index is required here because the result is built by dereferencing it without
            // another test.
            if (s.codecType == std::optional<std::string>("video") && s.index)
                candidates.push_back(s);
        }
    }
    if (candidates.empty())
        return std::nullopt;
    // The largest size must be known before any stream is scored, since score compares each one
    // with it.
    std::int64_t maxPixels = 0;
    for (const auto& c : candidates)
        maxPixels = std::max(maxPixels, pixelsOf(c));
    // The pairs point into candidates, which must not grow or be reordered from here on.
    std::vector<std::pair<std::int64_t, const PreviewStream*>> scored;
    for (const auto& c : candidates)
        scored.emplace_back(score(c, maxPixels), &c);
    // Stability lets the stream listed earlier in the report win a tie.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // The order is descending, so an unusable first entry means that all are unusable.
    if (scored.front().first == kUnusable)
        return std::nullopt;
    return FFprobePreviewStream{*scored.front().second->index};
}

} // namespace kb::FFprobePreviewStreamSelector
