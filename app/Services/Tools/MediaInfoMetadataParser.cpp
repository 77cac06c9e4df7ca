// MediaInfo report reader. Lookups go through four flattened tables (all fields, General,
// Video, Other) and alias lists; brand and colour names become the application's
// display names.
#include "Services/Tools/MediaInfoMetadataParser.h"

#include "GenericRawKit/ToolJson.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/MetadataText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>

namespace kb::MediaInfoMetadataParser {

using nlohmann::ordered_json;
namespace mt = metatext;

namespace {

std::size_t keyHash(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// Up to four characters of an ending in one number, with its length in the top byte when shorter.
std::uint32_t packedTail(std::string_view tail) {
    std::uint32_t packed = 0;
    for (unsigned char c : tail)
        packed = packed << 8 | c;
    return tail.size() < 4 ? packed | std::uint32_t(tail.size()) << 24 : packed;
}

} // namespace

std::size_t FieldTable::placeOf(std::string_view key, std::size_t hash) const {
    if (slots_.empty())
        return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = slots_[i];
        if (slot == 0)
            return kNone;
        if (hashes_[slot - 1] == hash && entries_[slot - 1].first == key)
            return slot - 1;
    }
}

void FieldTable::rehash(std::size_t size) {
    std::vector<std::uint32_t> table(size, 0);
    const std::size_t mask = table.size() - 1;
    for (std::size_t place = 0; place < entries_.size(); ++place) {
        std::size_t i = hashes_[place] & mask;
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = std::uint32_t(place + 1);
    }
    slots_ = std::move(table);
}

void FieldTable::set(std::string key, std::string value) {
    const std::size_t hash = keyHash(key);
    if (const std::size_t place = placeOf(key, hash); place != kNone) {
        entries_[place].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    hashes_.push_back(hash);
    // At most half the slots in use, so probes stay short.
    if (2 * entries_.size() > slots_.size()) {
        rehash(std::max<std::size_t>(16, slots_.size() * 2));
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != 0)
        i = (i + 1) & mask;
    slots_[i] = std::uint32_t(entries_.size());
}

void FieldTable::reserve(std::size_t count) {
    entries_.reserve(count);
    hashes_.reserve(count);
    if (2 * count > slots_.size()) {
        std::size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        rehash(size);
    }
}

std::vector<std::pair<std::string, std::string>> FieldTable::takeEntries() {
    std::vector<std::pair<std::string, std::string>> out = std::move(entries_);
    *this = FieldTable();
    return out;
}

const std::string* FieldTable::find(std::string_view key) const {
    const std::size_t place = placeOf(key, keyHash(key));
    return place == kNone ? nullptr : &entries_[place].second;
}

void FieldTable::indexTails() const {
    if (tailsIndexed_ == entries_.size())
        return;
    shortTails_.clear();
    longTails_.clear();
    longTails_.reserve(entries_.size());
    for (std::size_t place = 0; place < entries_.size(); ++place) {
        const std::string_view key = entries_[place].first;
        for (std::size_t n = 1; n < 4 && n <= key.size(); ++n)
            shortTails_.try_emplace(packedTail(key.substr(key.size() - n)), std::uint32_t(place));
        if (key.size() >= 4)
            longTails_.emplace_back(packedTail(key.substr(key.size() - 4)), std::uint32_t(place));
    }
    std::sort(longTails_.begin(), longTails_.end());
    tailsIndexed_ = entries_.size();
}

const std::pair<std::string, std::string>* FieldTable::firstEndingWith(std::string_view suffix) const {
    if (suffix.empty())
        return entries_.empty() ? nullptr : &entries_.front();
    indexTails();
    if (suffix.size() < 4) {
        auto it = shortTails_.find(packedTail(suffix));
        return it == shortTails_.end() ? nullptr : &entries_[it->second];
    }
    // The keys sharing the suffix's last four characters, in table order.
    const std::uint32_t tail = packedTail(suffix.substr(suffix.size() - 4));
    auto it = std::lower_bound(longTails_.begin(), longTails_.end(),
                               std::pair<std::uint32_t, std::uint32_t>(tail, 0));
    for (; it != longTails_.end() && it->first == tail; ++it)
        if (mt::endsWith(entries_[it->second].first, suffix))
            return &entries_[it->second];
    return nullptr;
}

namespace {

std::string scalarText(const ordered_json& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    if (v.is_null())
        return "";
    return v.dump();
}

// One pass over the report fills every table: all fields under their whole path, and the first
// General and Video track and the Other tracks under their paths inside the track. A key's path is
// normalised piece by piece ("media" + "track" + "0" + "Format" reads as "mediatrack0format", as
// the whole path would), so no path is built or normalised twice.
struct Tables {
    FieldTable all, general, video, other;
};

// `path` is the normalised path of `v` in the report (nothing at the top), `trackPath` the one inside
// its track when `track` takes it too.
void flattenInto(const ordered_json& v, std::optional<std::string> path, std::optional<std::string> trackPath,
                 FieldTable& all, FieldTable* track) {
    const auto child = [&](const ordered_json& value, const std::string& piece) {
        flattenInto(value, path ? *path + piece : piece,
                    trackPath ? std::optional<std::string>(*trackPath + piece) : std::nullopt, all, track);
    };
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            child(it.value(), mt::normalizeKey(it.key()));
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i)
            child(v[i], std::to_string(i));
    } else if (path) {
        std::string text = scalarText(v);
        if (track && trackPath)
            track->set(std::move(*trackPath), text);
        all.set(std::move(*path), std::move(text));
    }
}

bool hasType(const ordered_json& track, std::string_view type) {
    auto it = track.find("@type");
    return it != track.end() && it->is_string() && it->get<std::string>() == type;
}

// The report's track list when it is one (an array of objects under media.track).
const ordered_json* trackList(const ordered_json& root) {
    if (!root.is_object())
        return nullptr;
    auto media = root.find("media");
    if (media == root.end() || !media->is_object())
        return nullptr;
    auto track = media->find("track");
    if (track == media->end() || !track->is_array())
        return nullptr;
    for (const auto& t : *track)
        if (!t.is_object())
            return nullptr;
    return &*track;
}

// The number of scalars in the value: the fields it flattens into, at most.
std::size_t scalarCount(const ordered_json& v) {
    if (!v.is_structured())
        return 1;
    std::size_t count = 0;
    for (const auto& child : v)
        count += scalarCount(child);
    return count;
}

Tables flattened(const ordered_json& root) {
    Tables tables;
    tables.all.reserve(scalarCount(root));
    const ordered_json* tracks = trackList(root);
    if (!root.is_object() || !tracks) {
        flattenInto(root, std::nullopt, std::nullopt, tables.all, nullptr);
        return tables;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string key = mt::normalizeKey(it.key());
        if (it.key() != "media") {
            flattenInto(it.value(), key, std::nullopt, tables.all, nullptr);
            continue;
        }
        const ordered_json& media = it.value();
        for (auto m = media.begin(); m != media.end(); ++m) {
            const std::string mediaKey = key + mt::normalizeKey(m.key());
            if (m.key() != "track") {
                flattenInto(m.value(), mediaKey, std::nullopt, tables.all, nullptr);
                continue;
            }
            bool generalSeen = false, videoSeen = false;
            for (std::size_t i = 0; i < tracks->size(); ++i) {
                const ordered_json& t = (*tracks)[i];
                FieldTable* table = nullptr;
                FieldTable one;
                if (!generalSeen && hasType(t, "General")) {
                    generalSeen = true;
                    table = &tables.general;
                    table->reserve(scalarCount(t));
                } else if (!videoSeen && hasType(t, "Video")) {
                    videoSeen = true;
                    table = &tables.video;
                } else if (hasType(t, "Other")) {
                    table = &one;
                }
                flattenInto(t, mediaKey + std::to_string(i),
                            table ? std::optional<std::string>(std::string()) : std::nullopt, tables.all,
                            table);
                // The first Other track holding a key gives its value.
                if (table == &one)
                    for (const auto& [k, value] : one.entries())
                        if (!tables.other.find(k))
                            tables.other.set(k, value);
            }
        }
    }
    return tables;
}

} // namespace

namespace {

bool isSonyCameraText(const std::string& text) {
    return mt::containsAny(text, {"sony", "venice", "burano", "mpc-"});
}

std::optional<std::string> xocnVariant(const std::string& text) {
    if (mt::containsAny(text, {"x-ocn xt", "xocn xt"}))
        return "XT";
    if (mt::containsAny(text, {"x-ocn st", "xocn st"}))
        return "ST";
    if (mt::containsAny(text, {"x-ocn lt", "xocn lt", "x-ocn_g_lt", "xocnglt"}))
        return "LT";
    return std::nullopt;
}

std::optional<std::string> normalizedGamma(const std::optional<std::string>& found, const std::string& text,
                                           bool isZORV) {
    if (isZORV) {
        if (mt::contains(text, "corven 47"))
            return "Kurv4";
        if (mt::containsAny(text, {"kurv4", "kur v4"}))
            return "Kurv4";
        if (mt::containsAny(text, {"kurv3", "kur v3"}))
            return "Kurv3";
    }
    if (!found)
        return isZORV ? std::optional<std::string>("Kurv4") : std::nullopt;
    auto l = mt::lower(*found);
    if (mt::containsAny(l, {"s-log3", "slog3"}))
        return "Sony S-Log3";
    if (mt::containsAny(l, {"s-log2", "slog2"}))
        return "Sony S-Log2";
    if (mt::containsAny(l, {"kurv4", "kur v4"}))
        return "Kurv4";
    if (mt::containsAny(l, {"kurv3", "kur v3"}))
        return "Kurv3";
    if (mt::contains(l, "hlg"))
        return "HLG";
    if (mt::containsWord(l, "709"))
        return "Rec.709";
    return found;
}

std::optional<std::string> normalizedGamut(const std::optional<std::string>& found, const std::string& text,
                                           bool isZORV) {
    if (isZORV) {
        if (mt::containsAny(text, {"corven 47", "gmx4", "wide gamut 4"}))
            return "ZORV Wide Gamut 4";
        if (mt::containsAny(text, {"gmx3", "wide gamut 3"}))
            return "ZORV Wide Gamut 3";
    }
    if (!found)
        return isZORV ? std::optional<std::string>("ZORV Wide Gamut 4") : std::nullopt;
    auto l = mt::lower(*found);
    if (mt::containsAny(l, {"s-gamut3.cine", "sgamut3cine"}))
        return "Sony S-Gamut3.Cine";
    if (mt::containsAny(l, {"s-gamut3", "sgamut3"}))
        return "Sony S-Gamut3";
    if (mt::containsAny(l, {"gmx4", "wide gamut 4"}))
        return "ZORV Wide Gamut 4";
    if (mt::containsAny(l, {"gmx3", "wide gamut 3"}))
        return "ZORV Wide Gamut 3";
    if (mt::containsWord(l, "2020"))
        return "Rec.2020";
    if (mt::containsWord(l, "709"))
        return "Rec.709";
    return found;
}

std::string joinPresent(std::initializer_list<const std::optional<std::string>*> parts) {
    std::vector<std::string> present;
    for (const auto* p : parts)
        if (*p)
            present.push_back(**p);
    return mt::join(present, " ");
}

std::optional<std::string> zorvRawFormat(const std::optional<std::string>& format,
                                         const std::optional<std::string>& profile, const std::string& text) {
    if (!mt::containsAny(text, {"zorv", "corven", "zorvraw"}))
        return std::nullopt;
    std::string shortText = mt::lower(joinPresent({&format, &profile}));
    std::optional<std::string> all = text;
    std::string longText = mt::lower(joinPresent({&format, &profile, &all}));
    if (mt::contains(shortText, "prores")) {
        if (mt::containsAny(shortText, {"4444 xq", "xq"}))
            return "ZORV ProRes 4444 XQ";
        if (mt::contains(shortText, "4444"))
            return "ZORV ProRes 4444";
        if (mt::contains(shortText, "422 hq"))
            return "ZORV ProRes 422 HQ";
        if (mt::contains(shortText, "422 lt"))
            return "ZORV ProRes 422 LT";
        if (mt::contains(shortText, "422 proxy"))
            return "ZORV ProRes 422 Proxy";
        if (mt::contains(shortText, "422"))
            return "ZORV ProRes 422";
        return "ZORV ProRes";
    }
    if (mt::contains(shortText, "zorvraw hde") || mt::contains(longText, "zorv hde"))
        return "ZORVRAW HDE";
    if (mt::contains(shortText, "zorvraw"))
        return "ZORVRAW";
    return "ZORV MXF";
}

std::optional<std::string> zorvColorScience(const std::optional<std::string>& gamma, bool isZORV) {
    if (!isZORV)
        return std::nullopt;
    if (gamma && *gamma == "Kurv4")
        return "ZORV VERIDIA / Kurv4";
    return "ZORV Kurv";
}

std::string lowerOrEmpty(const std::optional<std::string>& v) {
    return v ? mt::lower(*v) : std::string();
}

} // namespace

std::optional<std::string> value(const std::vector<const FieldTable*>& tables,
                                 const std::vector<std::string_view>& aliases) {
    std::vector<std::string> keys;
    keys.reserve(aliases.size());
    for (auto alias : aliases)
        keys.push_back(mt::normalizeKey(alias));
    for (const auto* table : tables) {
        for (const auto& key : keys) {
            const auto* v = table->find(key);
            if (v && !mt::isBlank(*v))
                return *v;
        }
        // Only the first key with the alias's ending counts, blank or not.
        for (const auto& key : keys) {
            const auto* entry = table->firstEndingWith(key);
            if (entry && !mt::isBlank(entry->second))
                return entry->second;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> intValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::string& s = *text;
    std::size_t b = 0, e = s.size();
    while (b < e && !(s[b] >= '0' && s[b] <= '9'))
        ++b;
    while (e > b && !(s[e - 1] >= '0' && s[e - 1] <= '9'))
        --e;
    if (b == e)
        return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data() + b, s.data() + e, v);
    if (ec != std::errc() || ptr != s.data() + e)
        return std::nullopt;
    return v;
}

std::optional<double> doubleValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    std::string s = *text;
    // Remove every " FPS", then every "fps", ignoring (ASCII) case.
    for (std::string_view needle : {std::string_view(" fps"), std::string_view("fps")}) {
        std::string out;
        std::size_t i = 0;
        while (i < s.size()) {
            bool hit = i + needle.size() <= s.size();
            for (std::size_t k = 0; hit && k < needle.size(); ++k)
                hit = std::tolower(static_cast<unsigned char>(s[i + k])) == needle[k];
            if (hit) {
                i += needle.size();
                continue;
            }
            out += s[i++];
        }
        s = out;
    }
    return mt::parseDouble(mt::trim(s));
}

std::optional<double> durationValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    if (auto whole = mt::parseDouble(*text))
        return whole;
    std::string l = mt::lower(*text);
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < l.size()) {
        std::size_t j = l.find(' ', i);
        if (j == std::string::npos)
            j = l.size();
        if (j > i)
            pieces.push_back(l.substr(i, j - i));
        i = j + 1;
    }
    double sum = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        auto x = mt::parseDouble(mt::replaceAll(pieces[k], "ms", ""));
        if (!x)
            continue;
        std::string next = k + 1 < pieces.size() ? pieces[k + 1] : std::string();
        if (next.rfind("h", 0) == 0)
            sum += *x * 3600;
        else if (next.rfind("min", 0) == 0)
            sum += *x * 60;
        else if (next.rfind("s", 0) == 0)
            sum += *x;
        else if (next.rfind("ms", 0) == 0)
            sum += *x / 1000;
    }
    return sum > 0 ? std::optional<double>(sum) : std::nullopt;
}

std::optional<std::string> readableCodec(const std::optional<std::string>& format) {
    if (!format)
        return std::nullopt;
    auto l = mt::lower(*format);
    if (mt::containsWord(l, "avc") || mt::containsWord(l, "h264"))
        return "Sony XAVC";
    if (mt::contains(l, "mxf"))
        return std::nullopt;
    return format;
}

SonyXOCNMediaInfoMetadata sonyXOCNMetadata(std::string_view json) {
    ordered_json root;
    try {
        root = ToolJson::parse(json, ToolJson::Overflow::text);
    } catch (const ToolJsonError& e) {
        throw MediaInfoParseError(e.what());
    }
    if (!root.is_object() && !root.is_array())
        throw MediaInfoParseError("MediaInfo JSON top level is neither an object nor an array");

    Tables tables = flattened(root);
    const FieldTable& all = tables.all;
    const FieldTable& general = tables.general;
    const FieldTable& video = tables.video;
    const FieldTable& other = tables.other;
    const std::vector<const FieldTable*> generalFirst{&general, &other, &all};
    const std::vector<const FieldTable*> colourFirst{&other, &video, &general, &all};

    std::string joined; // the texts, one space between
    for (std::size_t i = 0; i < all.entries().size(); ++i) {
        if (i)
            joined += ' ';
        joined += all.entries()[i].second;
    }
    const std::string allText = mt::lower(joined);

    SonyXOCNMediaInfoMetadata m;
    m.isSonyMXF = isSonyCameraText(allText);
    const bool xocnMentioned = mt::containsAny(allText, {"x-ocn", "xocn", "sony raw"});

    auto format = value({&video, &all}, {"Video.Format", "Format", "CodecID"});
    auto profile = value({&video, &all}, {"Format_Profile", "Profile"});
    const std::string formatText = mt::lower(joinPresent({&format, &profile}));

    const std::string makerText = lowerOrEmpty(
        value(generalFirst, {"Encoded_Application_CompanyName", "Manufacturer", "CameraManufacturer"}));
    const std::string modelText =
        lowerOrEmpty(value(generalFirst, {"Encoded_Application_Name", "Recorded_Application", "CameraModel",
                                          "Model", "DeviceModelName"}));
    m.isZORVMXF = makerText == "zorv" || mt::contains(makerText, "velmor & toskev") ||
                  mt::containsAny(modelText, {"corven", "talora"}) || mt::contains(formatText, "zorvraw");
    m.isZORVRAW = m.isZORVMXF && mt::contains(formatText, "zorvraw");

    m.codecVariant = xocnVariant(allText);
    m.gamma = normalizedGamma(
        value(colourFirst, {"com.sony.direct.Gamma", "GammaForLook", "CaptureGammaEquation", "Gamma",
                            "TransferCharacteristics", "TransferCharacteristics_FirstFrame",
                            "transfer_characteristics", "HDR_Format_Profile"}),
        allText, m.isZORVMXF);
    m.gamut = normalizedGamut(value(colourFirst, {"com.sony.direct.ColorSpace", "ColorForLook", "ColorSpace",
                                                  "colour_primaries", "ColorPrimaries", "color_primaries"}),
                              allText, m.isZORVMXF);

    if (m.isSonyMXF) {
        m.cameraManufacturer = "Sony";
        m.isSonyXOCN = m.codecVariant.has_value() || xocnMentioned;
    } else {
        m.isSonyXOCN = false;
        // Only a maker's camera writes itself as the application; elsewhere the application is a
        // muxer or an editor ("FFmpeg", "OP1a Muxer", "Lavc59..."), not a camera.
        m.cameraManufacturer = m.isZORVMXF ? std::optional<std::string>("ZORV")
                                           : value(generalFirst, {"CameraManufacturer", "Manufacturer"});
    }
    if (m.isSonyMXF || m.isZORVMXF)
        m.cameraModel =
            value(generalFirst, {"com.sony.direct.CameraModel", "CameraModel", "Model", "DeviceModelName",
                                 "CameraAttributes_FirstFrame", "CameraAttributes", "Recorded_Application",
                                 "Encoded_Application_Name"});
    else
        m.cameraModel =
            value(generalFirst, {"com.sony.direct.CameraModel", "CameraModel", "Model", "DeviceModelName",
                                 "CameraAttributes_FirstFrame", "CameraAttributes"});
    if (auto zorv = zorvRawFormat(format, profile, allText))
        m.rawFormat = zorv;
    else if (m.codecVariant)
        m.rawFormat = "Sony X-OCN " + *m.codecVariant;
    else if (xocnMentioned)
        m.rawFormat = "Sony X-OCN";
    else
        m.rawFormat = readableCodec(format);

    m.width = intValue(value({&video, &all}, {"Width", "DisplayWidth", "Sampled_Width", "ImageWidth"}));
    m.height = intValue(value({&video, &all}, {"Height", "DisplayHeight", "Sampled_Height", "ImageHeight"}));
    m.clipName = value({&general, &all}, {"FileName", "Title", "PackageName", "MaterialPackageName"});
    m.reel = value(generalFirst, {"Reel", "TapeName", "com.sony.direct.Reel", "UMID"});
    m.startTimecode = value({&other, &general, &all}, {"TimeCode_FirstFrame", "TimeCode_FirstFrame/String",
                                                       "StartTimecode", "com.sony.direct.TimeCode"});
    if (m.startTimecode && !interp::isTimecodeText(*m.startTimecode))
        m.startTimecode.reset();
    // The capture rate of acquisition metadata wherever it stands; a plain rate from the video track
    // first, since a timecode track's rate is rounded (24 for a 23.976 clip).
    auto rate = value(colourFirst, {"CaptureFrameRate_FirstFrame"});
    if (!rate)
        rate = value({&video, &other, &general, &all}, {"FrameRate", "FrameRate_Num", "OriginalFrameRate"});
    m.frameRate = doubleValue(rate);
    m.duration =
        durationValue(value({&general, &video, &all}, {"Duration", "Duration/String3", "Duration/String"}));
    if (m.duration && !(std::isfinite(*m.duration) && *m.duration > 0))
        m.duration.reset();
    m.iso = value(colourFirst, {"ISO", "ISOSensitivity_FirstFrame", "ISOSensitivity", "com.sony.direct.ISO",
                                "Sensitivity"});
    m.exposureIndex =
        value(colourFirst, {"ExposureIndex", "ExposureIndexofPhotoMeter_FirstFrame",
                            "ExposureIndexOfPhotoMeter", "EI", "com.sony.direct.ExposureIndex"});
    m.whiteBalance = value(colourFirst, {"WhiteBalance_FirstFrame", "WhiteBalance", "WhiteBalanceKelvin",
                                         "com.sony.direct.WhiteBalance", "ColorTemperature"});
    m.shutter =
        value(colourFirst, {"com.sony.direct.Shutter", "ShutterSpeed_Angle_FirstFrame", "ShutterSpeed_Angle",
                            "ShutterSpeed_Time_FirstFrame", "Shutter", "ShutterAngle", "ExposureTime"});
    m.lens = value(colourFirst, {"Lens", "LensModel", "LensZoomActualFocalLength_FirstFrame_String",
                                 "LensZoomActualFocalLength_FirstFrame", "com.sony.direct.Lens"});

    m.colorScience = zorvColorScience(m.gamma, m.isZORVMXF);
    if (!m.colorScience && (m.gamma || m.gamut))
        m.colorScience = "Sony";
    // The last use of the tables: their texts move into the raw fields (keys are unique there).
    for (auto& [k, v] : tables.all.takeEntries())
        m.rawFields.insert_or_assign(std::move(k), std::move(v));
    return m;
}

} // namespace kb::MediaInfoMetadataParser
