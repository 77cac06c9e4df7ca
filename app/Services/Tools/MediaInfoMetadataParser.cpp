// MediaInfo report reader. Lookups go through four flattened tables (all fields, General,
// Video, Other) and alias lists; brand and colour names become the application's
// display names.
#include "Services/Tools/MediaInfoMetadataParser.h"

#include "GenericRawKit/ToolJson.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/MetadataText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace kb::MediaInfoMetadataParser {

using nlohmann::ordered_json;
namespace mt = metatext;

namespace {

// Up to four characters of an ending in one number, with its length in the top byte when shorter.
std::uint32_t packedTail(std::string_view tail) {
    // Callers pass at most four characters; a fifth would push the first one out. "at" packs to
    // 0x02006174, where the top byte 2 is the length.
    std::uint32_t packed = 0;
    for (unsigned char c : tail)
        packed = packed << 8 | c;
    return tail.size() < 4 ? packed | std::uint32_t(tail.size()) << 24 : packed;
}

// Sorts by the first number, keeping the order of equal ones: four counting passes of a byte each,
// linear in the count where a comparison sort is not.
void sortByTail(std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted(pairs.size());
    // Passes run from the lowest byte to the highest. Each must keep the order left by the one
    // before, or the earlier bytes' sorting would be lost.
    for (unsigned shift = 0; shift < 32; shift += 8) {
        // Byte b is counted in slot b + 1, so after the running sum slot b holds the number of
        // smaller bytes, which is b's first position. For bytes 5, 2, 5 slot 2 holds 0 and slot 5
        // holds 1, and the two fives go to places 1 and 2 in their old order.
        std::array<std::size_t, 257> starts{};
        for (const auto& p : pairs)
            ++starts[(p.first >> shift & 0xff) + 1];
        for (std::size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        for (const auto& p : pairs)
            sorted[starts[p.first >> shift & 0xff]++] = p;
        pairs.swap(sorted);
    }
}

} // namespace

// The hash must be the one KeyIndex::hashOf gives for this key, because find looks keys up by it.
// A repeated key takes the new value but keeps its first place, which firstEndingWith depends on.
void FieldTable::set(std::string key, std::uint32_t hash, std::string value) {
    const auto keyAt = [this](std::size_t place) -> std::string_view { return entries_[place].first; };
    if (const std::size_t place = index_.find(key, hash, keyAt); place != KeyIndex::npos) {
        entries_[place].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    // The index records a place, not the key itself; the key is read back from entries_ through
    // keyAt, so the entry has to be added first.
    index_.add(hash, entries_.size() - 1);
}

void FieldTable::reserve(std::size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
}

// The pointer leads into entries_ and should not be held across a later set, which may move the
// entries.
const std::string* FieldTable::find(std::string_view key) const {
    const auto keyAt = [this](std::size_t place) -> std::string_view { return entries_[place].first; };
    const std::size_t place = index_.find(key, KeyIndex::hashOf(key), keyAt);
    return place == KeyIndex::npos ? nullptr : &entries_[place].second;
}

// Among several keys with the ending, the one inserted first wins. An empty suffix matches the
// first entry.
const std::pair<std::string, std::string>* FieldTable::firstEndingWith(std::string_view suffix) const {
    const std::size_t place = tails_.first(
        suffix, entries_.size(), [this](std::size_t p) -> std::string_view { return entries_[p].first; });
    return place == TailIndex::npos ? nullptr : &entries_[place];
}

// order_ keeps pointers to the map's own elements in insertion order, so the map must be of a kind
// whose elements stay put while others are added.
void MapFieldTable::set(std::string key, std::string value) {
    // The value is only moved from when the key is new.
    auto [it, added] = fields_.try_emplace(std::move(key), std::move(value));
    if (added)
        order_.push_back(&*it);
    else
        it->second = std::move(value);
}

const std::string* MapFieldTable::find(std::string_view key) const {
    auto it = fields_.find(std::string(key));
    return it == fields_.end() ? nullptr : &it->second;
}

// Searches in the order of the report rather than that of the map, so "first" has the same meaning
// as in FieldTable.
const std::string* MapFieldTable::firstTextEndingWith(std::string_view suffix) const {
    const std::size_t place = tails_.first(
        suffix, order_.size(), [this](std::size_t p) -> std::string_view { return order_[p]->first; });
    return place == TailIndex::npos ? nullptr : &order_[place]->second;
}

std::size_t TailIndex::first(std::string_view suffix, std::size_t count, const KeyAt& keyAt) {
    if (suffix.empty())
        return count ? 0 : npos;
    // The index is built on the first lookup and rebuilt when the number of keys has changed. The
    // count is a sufficient sign because set adds keys but does not rename or remove them.
    if (indexed_ != count) {
        shortTails_.clear();
        longTails_.clear();
        longTails_.reserve(count);
        for (std::size_t place = 0; place < count; ++place) {
            const std::string_view key = keyAt(place);
            // Each key is filed under its last one, two and three characters. try_emplace leaves
            // an existing entry alone, so the earliest key with that ending remains.
            for (std::size_t n = 1; n < 4 && n <= key.size(); ++n)
                shortTails_.try_emplace(packedTail(key.substr(key.size() - n)), std::uint32_t(place));
            // Shorter keys are left out: they cannot end with a suffix of four or more characters.
            if (key.size() >= 4)
                longTails_.emplace_back(packedTail(key.substr(key.size() - 4)), std::uint32_t(place));
        }
        // The sort keeps equal tails in place order, which makes the first match in the scan below
        // the earliest key.
        sortByTail(longTails_);
        indexed_ = count;
    }
    // Short suffixes are answered by one lookup, since their full text is in the packed number.
    if (suffix.size() < 4) {
        auto it = shortTails_.find(packedTail(suffix));
        return it == shortTails_.end() ? npos : it->second;
    }
    // The keys sharing the suffix's last four characters, in table order.
    const std::uint32_t tail = packedTail(suffix.substr(suffix.size() - 4));
    // Place 0 is the lowest possible second value, so the search lands on the first key of the
    // tail's group.
    auto it = std::lower_bound(longTails_.begin(), longTails_.end(),
                               std::pair<std::uint32_t, std::uint32_t>(tail, 0));
    // Four shared characters are not yet a match: "bitrate" and "framerate" both end in "rate", so
    // the whole suffix is compared before a place is returned.
    for (; it != longTails_.end() && it->first == tail; ++it)
        if (mt::endsWith(keyAt(it->second), suffix))
            return it->second;
    return npos;
}

namespace {

// A string leaf's text is moved out of the tree, which is not read again.
std::string scalarText(ordered_json& v) {
    // Because the text is moved, anything that needs a string from the tree, such as the "@type"
    // test, must run before its value is flattened.
    if (v.is_string())
        return std::move(*v.get_ptr<std::string*>());
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    // A null still becomes a field, with an empty text that value() passes over as blank.
    if (v.is_null())
        return "";
    // Numbers remain, and keep their JSON spelling without quotes.
    return v.dump();
}

// One pass over the report fills every table: all fields under their whole path, and the first
// General and Video track and the Other tracks under their paths inside the track. A key's path is
// normalised piece by piece ("media" + "track" + "0" + "Format" reads as "mediatrack0format", as
// the whole path would), so no path is built or normalised twice.
struct Tables {
    MapFieldTable all;
    // `other` merges all tracks of its type, while `general` and `video` each hold a single track.
    FieldTable general, video, other;
};

// Appends `key` normalised as metatext::normalizeKey does, without a string of its own for the
// ASCII keys that tools write.
void appendNormalizedKey(std::string& out, std::string_view key) {
    // Checked before anything is appended, so a key with a non-ASCII character goes to
    // normalizeKey whole and leaves no half-written piece in front.
    for (char c : key)
        if (static_cast<unsigned char>(c) & 0x80) {
            out += mt::normalizeKey(key);
            return;
        }
    // Punctuation and spaces vanish: "Format_Profile" adds "formatprofile" and "@type" adds
    // "type".
    for (char c : key)
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
}

// `path` holds the normalised path of `v` in the report, `trackPath` (when `track` takes `v` too) the
// one inside its track; both grow by a piece per level and are given back as they came, so a
// field's key is only copied once, into its table.
void flattenInto(ordered_json& v, std::string& path, std::string* trackPath, MapFieldTable& all,
                 FieldTable* track) {
    const auto child = [&](ordered_json& value, auto appendPiece) {
        const std::size_t pathSize = path.size(), trackSize = trackPath ? trackPath->size() : 0;
        appendPiece(path);
        // Copies just the piece that was added to the path, from its old length on, so the key is
        // normalised once for both paths.
        if (trackPath)
            trackPath->append(path, pathSize);
        flattenInto(value, path, trackPath, all, track);
        // Cutting back to the old length undoes the piece; without it the next sibling's key would
        // be glued to this one's.
        path.resize(pathSize);
        if (trackPath)
            trackPath->resize(trackSize);
    };
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            child(it.value(), [&](std::string& p) { appendNormalizedKey(p, it.key()); });
    } else if (v.is_array()) {
        // Array positions become decimal pieces, so the second track's width is "mediatrack1width"
        // in the whole-report table. Empty arrays and objects add no field.
        for (std::size_t i = 0; i < v.size(); ++i)
            child(v[i], [&](std::string& p) { p += std::to_string(i); });
    } else {
        // In a wide track the table's slots are far apart in memory: the key's is fetched while the
        // text is made.
        const std::uint32_t trackHash = track && trackPath ? track->hashAhead(*trackPath) : 0;
        std::string text = scalarText(v);
        // The track's table gets a copy first and the whole-report table takes the text itself;
        // the other way round the track would receive an emptied string.
        if (track && trackPath)
            track->set(*trackPath, trackHash, text);
        all.set(path, std::move(text));
    }
}

// The comparison is exact, including case; a missing or non-string type is simply no match.
bool hasType(const ordered_json& track, std::string_view type) {
    auto it = track.find("@type");
    return it != track.end() && it->is_string() && it->get<std::string>() == type;
}

// The report's track list when it is one (an array of objects under media.track).
ordered_json* trackList(ordered_json& root) {
    if (!root.is_object())
        return nullptr;
    auto media = root.find("media");
    if (media == root.end() || !media->is_object())
        return nullptr;
    auto track = media->find("track");
    if (track == media->end() || !track->is_array())
        return nullptr;
    // One entry that is not an object disqualifies the whole list, and the report is then
    // flattened without track tables.
    for (const auto& t : *track)
        if (!t.is_object())
            return nullptr;
    return &*track;
}

// The number of scalars in the value: the fields it flattens into, at most.
std::size_t scalarCount(const ordered_json& v) {
    // Objects and arrays count only through their contents, so an empty one adds nothing.
    if (!v.is_structured())
        return 1;
    std::size_t count = 0;
    for (const auto& child : v)
        count += scalarCount(child);
    return count;
}

// Takes the texts of `root`'s leaves; the whole report's table is kept in `fields`.
Tables flattened(ordered_json& root, MapFieldTable::Map& fields) {
    // The first table writes straight into the caller's map, so that map must outlive the returned
    // tables.
    Tables tables{MapFieldTable(fields), {}, {}, {}};
    // Room is made once for the whole report.
    tables.all.reserve(scalarCount(root));
    std::string path; // the normalised path of the value being flattened
    ordered_json* tracks = trackList(root);
    // Without a usable track list the fields still reach `all`, and the three track tables stay
    // empty; lookups then find values by key ending alone.
    if (!root.is_object() || !tracks) {
        if (root.is_structured())
            flattenInto(root, path, nullptr, tables.all, nullptr);
        return tables;
    }
    // The upper levels are walked by hand so that each track can be given its table, while the
    // paths stay the same as flattenInto would build.
    for (auto it = root.begin(); it != root.end(); ++it) {
        path.clear();
        appendNormalizedKey(path, it.key());
        // trackList has already shown that "media" is an object and its "track" an array of
        // objects, so the loops below need no type tests.
        if (it.key() != "media") {
            flattenInto(it.value(), path, nullptr, tables.all, nullptr);
            continue;
        }
        ordered_json& media = it.value();
        const std::size_t mediaSize = path.size();
        for (auto m = media.begin(); m != media.end(); ++m) {
            // Drops the previous member's piece and returns to the path of "media".
            path.resize(mediaSize);
            appendNormalizedKey(path, m.key());
            if (m.key() != "track") {
                flattenInto(m.value(), path, nullptr, tables.all, nullptr);
                continue;
            }
            const std::size_t trackListSize = path.size();
            bool generalSeen = false, videoSeen = false;
            for (std::size_t i = 0; i < tracks->size(); ++i) {
                ordered_json& t = (*tracks)[i];
                FieldTable* table = nullptr;
                FieldTable one;
                // Only the first track of each of these two types gets a table. A second Video
                // track matches none of the branches and is found through `all` only.
                if (!generalSeen && hasType(t, "General")) {
                    generalSeen = true;
                    table = &tables.general;
                    table->reserve(scalarCount(t));
                } else if (!videoSeen && hasType(t, "Video")) {
                    videoSeen = true;
                    table = &tables.video;
                } else if (hasType(t, "Other")) {
                    // An Other track is collected on its own first. Writing it directly into the
                    // shared table would let a later track replace an earlier one's values.
                    table = &one;
                }
                // Returns to the list's path before the track number is added, since the loop
                // reuses one string.
                path.resize(trackListSize);
                path += std::to_string(i);
                std::string trackPath;
                // Every track's fields go into `all`, whether or not it also has a table of its
                // own.
                flattenInto(t, path, table ? &trackPath : nullptr, tables.all, table);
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

// Expects text that is already lower-cased. When a report mentions several variants the first test
// that matches decides, in the order XT, ST, LT.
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
    // With the flag set, the text of the whole report outranks the looked-up value, and the
    // version 4 names are tried before version 3.
    if (isZORV) {
        if (mt::contains(text, "corven 47"))
            return "Kurv4";
        if (mt::containsAny(text, {"kurv4", "kur v4"}))
            return "Kurv4";
        if (mt::containsAny(text, {"kurv3", "kur v3"}))
            return "Kurv3";
    }
    // With the flag set and nothing found, a default name is returned, so the result is absent
    // only when the flag is clear.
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
    // 709 is looked for as a word, not as a bare run of characters inside something longer.
    if (mt::containsWord(l, "709"))
        return "Rec.709";
    // A value that matches no known curve is passed on as it was written, not in lower case.
    return found;
}

std::optional<std::string> normalizedGamut(const std::optional<std::string>& found, const std::string& text,
                                           bool isZORV) {
    if (isZORV) {
        // A report that mentions both generations reads as version 4, because that test comes
        // first.
        if (mt::containsAny(text, {"corven 47", "gmx4", "wide gamut 4"}))
            return "ZORV Wide Gamut 4";
        if (mt::containsAny(text, {"gmx3", "wide gamut 3"}))
            return "ZORV Wide Gamut 3";
    }
    if (!found)
        return isZORV ? std::optional<std::string>("ZORV Wide Gamut 4") : std::nullopt;
    auto l = mt::lower(*found);
    // Has to precede the plain name: "s-gamut3.cine" also contains "s-gamut3" and would otherwise
    // lose its ending.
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
    // Absent parts are left out altogether, so the joined text has no doubled or leading space.
    for (const auto* p : parts)
        if (*p)
            present.push_back(**p);
    return mt::join(present, " ");
}

std::optional<std::string> zorvRawFormat(const std::optional<std::string>& format,
                                         const std::optional<std::string>& profile, const std::string& text) {
    // The gate looks at the whole report's text, independently of the isZORVMXF flag. Past this
    // point some name is returned in every case.
    if (!mt::containsAny(text, {"zorv", "corven", "zorvraw"}))
        return std::nullopt;
    // shortText holds only the format and profile, so a ProRes mention elsewhere in the report
    // does not decide the codec; longText adds the whole report for the HDE test.
    std::string shortText = mt::lower(joinPresent({&format, &profile}));
    std::optional<std::string> all = text;
    std::string longText = mt::lower(joinPresent({&format, &profile, &all}));
    if (mt::contains(shortText, "prores")) {
        // The narrower names come first: "4444 xq" also contains "4444", and "422 hq" also
        // contains "422", so the plain numbers are tested after their variants.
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
    // Tested before plain "zorvraw", which the HDE spelling contains.
    if (mt::contains(shortText, "zorvraw hde") || mt::contains(longText, "zorv hde"))
        return "ZORVRAW HDE";
    if (mt::contains(shortText, "zorvraw"))
        return "ZORVRAW";
    return "ZORV MXF";
}

std::optional<std::string> zorvColorScience(const std::optional<std::string>& gamma, bool isZORV) {
    if (!isZORV)
        return std::nullopt;
    // Compares with the display name that normalizedGamma produces, so it must be given the
    // normalised value and not the report's own text.
    if (gamma && *gamma == "Kurv4")
        return "ZORV VERIDIA / Kurv4";
    return "ZORV Kurv";
}

std::string lowerOrEmpty(const std::optional<std::string>& v) {
    return v ? mt::lower(*v) : std::string();
}

} // namespace

// Tables are tried in the order given, and inside each one exact keys come before endings. An
// ending match in an earlier table therefore beats an exact match in a later one, and the order of
// the aliases decides within each step.
std::optional<std::string> value(const std::vector<const FieldLookup*>& tables,
                                 const std::vector<std::string_view>& aliases) {
    std::vector<std::string> keys;
    keys.reserve(aliases.size());
    // Aliases are normalised like the table keys, so "Duration/String3" is searched as
    // "durationstring3".
    for (auto alias : aliases)
        keys.push_back(mt::normalizeKey(alias));
    for (const auto* table : tables) {
        for (const auto& key : keys) {
            const auto* v = table->find(key);
            // A blank value does not end the search; the next alias, and then the next table,
            // still gets a chance.
            if (v && !mt::isBlank(*v))
                return *v;
        }
        // Only the first key with the alias's ending counts, blank or not.
        for (const auto& key : keys) {
            const auto* text = table->firstTextEndingWith(key);
            if (text && !mt::isBlank(*text))
                return *text;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> intValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::string& s = *text;
    std::size_t b = 0, e = s.size();
    // Cuts everything that is not a digit from both ends: "1920 pixels" reads as 1920. A leading
    // minus is cut too, so the result is not negative.
    while (b < e && !(s[b] >= '0' && s[b] <= '9'))
        ++b;
    while (e > b && !(s[e - 1] >= '0' && s[e - 1] <= '9'))
        --e;
    if (b == e)
        return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data() + b, s.data() + e, v);
    // A character between the digits stops from_chars early, so "1 920" and "1920.0" give nothing
    // instead of 1 or 1920. A number beyond 64 bits gives nothing either.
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
            // The length test keeps the comparison inside the text near its end.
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
    // "23.976 FPS" arrives here as "23.976".
    return mt::parseDouble(mt::trim(s));
}

std::optional<double> durationValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    // A bare number is returned unchanged, zero and negative ones included; the caller does the
    // range check.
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
    // Adds up pairs of a number and the unit that follows it: "1 h 2 min 3 s" gives 3600 + 120 + 3
    // = 3723 seconds.
    double sum = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        auto x = mt::parseDouble(mt::replaceAll(pieces[k], "ms", ""));
        // The unit words reach this point as pieces of their own; they are not numbers and are
        // skipped.
        if (!x)
            continue;
        // The last piece has no follower and gets an empty unit, so a trailing number without a
        // unit adds nothing.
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
    // Text without any number and unit pair leaves the sum at 0 and reads as absent, not as a zero
    // duration.
    return sum > 0 ? std::optional<double>(sum) : std::nullopt;
}

std::optional<std::string> readableCodec(const std::optional<std::string>& format) {
    if (!format)
        return std::nullopt;
    auto l = mt::lower(*format);
    if (mt::containsWord(l, "avc") || mt::containsWord(l, "h264"))
        return "Sony XAVC";
    // Here the text names the container and not a codec, so no codec is reported.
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
    // An array is let through: it has no track list, so its fields end up in the whole-report
    // table alone.
    if (!root.is_object() && !root.is_array())
        throw MediaInfoParseError("MediaInfo JSON top level is neither an object nor an array");

    // The whole report's table is the raw fields themselves.
    SonyXOCNMediaInfoMetadata m;
    // This empties the strings of `root`, which must not be read afterwards. `tables.all` goes on
    // using m.rawFields, so that map has to stay in place until the lookups are done.
    Tables tables = flattened(root, m.rawFields);
    const MapFieldTable& all = tables.all;
    const FieldTable& general = tables.general;
    const FieldTable& video = tables.video;
    const FieldTable& other = tables.other;
    // The whole report comes last in both lists as the catch-all, and it is the table that answers
    // when there is no track list.
    const std::vector<const FieldLookup*> generalFirst{&general, &other, &all};
    const std::vector<const FieldLookup*> colourFirst{&other, &video, &general, &all};

    // The texts, one space between, lower-cased; in place when they are all ASCII, as nearly always.
    std::string allText;
    // Since fields are joined by a space, a phrase such as "x-ocn xt" can also match across two
    // neighbouring values.
    for (std::size_t i = 0; i < all.entries().size(); ++i) {
        if (i)
            allText += ' ';
        allText += all.entries()[i]->second;
    }
    if (std::any_of(allText.begin(), allText.end(),
                    [](char c) { return static_cast<unsigned char>(c) & 0x80; }))
        allText = mt::lower(allText);
    else
        for (char& c : allText)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');

    m.isSonyMXF = isSonyCameraText(allText);
    const bool xocnMentioned = mt::containsAny(allText, {"x-ocn", "xocn", "sony raw"});

    // The video track is asked first, so that the container format of the General track does not
    // stand in for the picture's format.
    auto format = value({&video, &all}, {"Video.Format", "Format", "CodecID"});
    auto profile = value({&video, &all}, {"Format_Profile", "Profile"});
    const std::string formatText = mt::lower(joinPresent({&format, &profile}));

    const std::string makerText = lowerOrEmpty(
        value(generalFirst, {"Encoded_Application_CompanyName", "Manufacturer", "CameraManufacturer"}));
    const std::string modelText =
        lowerOrEmpty(value(generalFirst, {"Encoded_Application_Name", "Recorded_Application", "CameraModel",
                                          "Model", "DeviceModelName"}));
    // Maker, model or format alone is enough. The flag is settled this early because the gamma,
    // gamut, manufacturer, model and colour science below all depend on it.
    m.isZORVMXF = makerText == "zorv" || mt::contains(makerText, "velmor & toskev") ||
                  mt::containsAny(modelText, {"corven", "talora"}) || mt::contains(formatText, "zorvraw");
    m.isZORVRAW = m.isZORVMXF && mt::contains(formatText, "zorvraw");

    // Searches every field's text, so the variant is found under whatever key it stands.
    m.codecVariant = xocnVariant(allText);
    m.gamma = normalizedGamma(
        value(colourFirst, {"com.sony.direct.Gamma", "GammaForLook", "CaptureGammaEquation", "Gamma",
                            "TransferCharacteristics", "TransferCharacteristics_FirstFrame",
                            "transfer_characteristics", "HDR_Format_Profile"}),
        allText, m.isZORVMXF);
    m.gamut = normalizedGamut(value(colourFirst, {"com.sony.direct.ColorSpace", "ColorForLook", "ColorSpace",
                                                  "colour_primaries", "ColorPrimaries", "color_primaries"}),
                              allText, m.isZORVMXF);

    // Takes precedence when both camera flags are set. The X-OCN flag needs the camera flag as
    // well as a variant or a mention.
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
    // The application names stand at the end of the list, so they serve only when no model field
    // has a value.
    if (m.isSonyMXF || m.isZORVMXF)
        m.cameraModel =
            value(generalFirst, {"com.sony.direct.CameraModel", "CameraModel", "Model", "DeviceModelName",
                                 "CameraAttributes_FirstFrame", "CameraAttributes", "Recorded_Application",
                                 "Encoded_Application_Name"});
    else
        m.cameraModel =
            value(generalFirst, {"com.sony.direct.CameraModel", "CameraModel", "Model", "DeviceModelName",
                                 "CameraAttributes_FirstFrame", "CameraAttributes"});
    // From the most specific source to the least: the maker's own format name, a known X-OCN
    // variant, a bare mention, then the plain codec name, which may be absent.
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
    // The Other tracks are asked first because a timecode track is reported there.
    m.startTimecode = value({&other, &general, &all}, {"TimeCode_FirstFrame", "TimeCode_FirstFrame/String",
                                                       "StartTimecode", "com.sony.direct.TimeCode"});
    // Text that is no timecode is dropped without trying a further alias or table.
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
    // durationValue hands a bare number through unchecked, so zero, negative and non-finite values
    // are removed here.
    if (m.duration && !(std::isfinite(*m.duration) && *m.duration > 0))
        m.duration.reset();
    m.iso = value(colourFirst, {"ISO", "ISOSensitivity_FirstFrame", "ISOSensitivity", "com.sony.direct.ISO",
                                "Sensitivity"});
    m.exposureIndex =
        value(colourFirst, {"ExposureIndex", "ExposureIndexofPhotoMeter_FirstFrame",
                            "ExposureIndexOfPhotoMeter", "EI", "com.sony.direct.ExposureIndex"});
    // White balance, like ISO, exposure index, shutter and lens, stays text as the report spells
    // it, since cameras mix numbers, units and words there.
    m.whiteBalance = value(colourFirst, {"WhiteBalance_FirstFrame", "WhiteBalance", "WhiteBalanceKelvin",
                                         "com.sony.direct.WhiteBalance", "ColorTemperature"});
    m.shutter =
        value(colourFirst, {"com.sony.direct.Shutter", "ShutterSpeed_Angle_FirstFrame", "ShutterSpeed_Angle",
                            "ShutterSpeed_Time_FirstFrame", "Shutter", "ShutterAngle", "ExposureTime"});
    m.lens = value(colourFirst, {"Lens", "LensModel", "LensZoomActualFocalLength_FirstFrame_String",
                                 "LensZoomActualFocalLength_FirstFrame", "com.sony.direct.Lens"});

    // Must follow the gamma assignment, whose display name picks the answer.
    m.colorScience = zorvColorScience(m.gamma, m.isZORVMXF);
    if (!m.colorScience && (m.gamma || m.gamut))
        m.colorScience = "Sony";
    return m;
}

} // namespace kb::MediaInfoMetadataParser
