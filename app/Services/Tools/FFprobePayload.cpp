// Strict decoding of ffprobe's JSON report.
#include "Services/Tools/FFprobePayload.h"

#include "GenericRawKit/ToolJson.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace kb {
namespace {

using Json = nlohmann::ordered_json;

// Decodes ffprobe's JSON text into optional fields: a missing member stays absent, while a wrong
// type generally ends the whole decoding with an error that names the place, such as
// ".streams[0].width". decode parses the text and passes the lists to readList, which checks each
// element and hands it, with its path, to the reader for a stream, frame or side-data entry. The
// field readers look values up through member and write their target only once the value has
// passed. Two lenient readers leave a field of the wrong type absent instead.
[[noreturn]] void fail(const std::string& path, const char* expected) {
    throw FFprobeDecodingError("ffprobe report: " + path + " is not " + expected);
}

// The member `key` of `object`, or null when it is missing.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    // An explicit null counts as missing. The returned pointer refers into `object`, so it must
    // not be used after the object changes or goes away.
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

void readText(const Json& object, const char* key, std::optional<std::string>& into,
              const std::string& path) {
    if (const Json* v = member(object, key)) {
        if (!v->is_string())
            fail(path + "." + key, "a string");
        into = v->get<std::string>();
    }
}

void readInteger(const Json& object, const char* key, std::optional<int64_t>& into, const std::string& path) {
    const Json* v = member(object, key);
    if (!v)
        return;
    if (v->is_number_integer()) {
        // The library's integer test also accepts unsigned values. Without this check
        // 9223372036854775808, one past the signed maximum, would turn negative in the conversion
        // below.
        if (v->is_number_unsigned() &&
            v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            fail(path + "." + key, "a 64-bit integer");
        into = v->get<int64_t>();
        return;
    }
    if (v->is_number_float()) {
        // 1920.0 reads as 1920, while 1920.5 is refused. The upper bound is 2^63, which no longer
        // fits and is excluded; the lower bound, -2^63, fits and is included. Casting a double
        // outside these limits would be undefined.
        const double d = v->get<double>();
        // An integral number written with a fraction part still reads, as long as it fits.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18) {
            into = static_cast<int64_t>(d);
            return;
        }
    }
    // Reached by a fraction, a float out of range and each non-number, including a quoted "1920".
    fail(path + "." + key, "a 64-bit integer");
}

void readTags(const Json& object, const char* key, std::optional<FFprobeTags>& into,
              const std::string& path) {
    const Json* v = member(object, key);
    if (!v)
        return;
    if (!v->is_object())
        fail(path + "." + key, "an object of strings");
    // Filled locally and moved out at the end, so a bad value leaves `into` untouched. An empty
    // object gives present but empty tags.
    FFprobeTags tags;
    for (const auto& [name, value] : v->items()) {
        if (!value.is_string())
            fail(path + "." + key + "." + name, "a string");
        tags.emplace(name, value.get<std::string>());
    }
    into = std::move(tags);
}

template <class T, class ReadOne>
void readList(const Json& object, const char* key, std::optional<std::vector<T>>& into,
              const std::string& path, ReadOne readOne) {
    const Json* v = member(object, key);
    if (!v)
        return;
    if (!v->is_array())
        fail(path + "." + key, "an array");
    // An empty array gives a present, empty list, which differs from an absent one; callers must
    // test for both before taking the first element.
    std::vector<T> list;
    list.reserve(v->size());
    size_t i = 0;
    for (const auto& element : *v) {
        // Paths grow with the nesting, so an error in the second side-data entry of the first
        // stream names ".streams[0].side_data_list[1]".
        const std::string elementPath = path + "." + key + "[" + std::to_string(i++) + "]";
        if (!element.is_object())
            fail(elementPath, "an object");
        list.push_back(readOne(element, elementPath));
    }
    into = std::move(list);
}

// Fields ffprobe's report always had but that were once skipped: another JSON type leaves them
// absent instead of failing a document that used to decode.
void readLenientText(const Json& object, const char* key, std::optional<std::string>& into) {
    if (const Json* v = member(object, key); v && v->is_string())
        into = v->get<std::string>();
}

void readAttachedPic(const Json& stream, std::optional<int64_t>& into) {
    // The flag sits one level down, inside the stream's disposition object. firstVideoStream
    // relies on it to pass over cover art, which ffprobe also reports as a video stream.
    const Json* disposition = member(stream, "disposition");
    if (!disposition || !disposition->is_object())
        return;
    if (const Json* v = member(*disposition, "attached_pic"); v && v->is_number_integer())
        into = v->get<int64_t>();
}

FFprobeSideData readSideData(const Json& o, const std::string& path) {
    FFprobeSideData d;
    // An entry without a type is kept with the field absent, so code that reads the list must
    // check it.
    readText(o, "side_data_type", d.sideDataType, path);
    return d;
}

FFprobeStream readStream(const Json& o, const std::string& path) {
    FFprobeStream s;
    readInteger(o, "index", s.index, path);
    readText(o, "codec_type", s.codecType, path);
    readText(o, "codec_name", s.codecName, path);
    readText(o, "codec_tag_string", s.codecTagString, path);
    readText(o, "pix_fmt", s.pixFmt, path);
    readInteger(o, "width", s.width, path);
    readInteger(o, "height", s.height, path);
    // ffprobe writes rates, durations and the raw sample depth as quoted text, such as
    // "30000/1001", so these are read as text and a bare number is refused.
    readText(o, "r_frame_rate", s.rFrameRate, path);
    readText(o, "avg_frame_rate", s.avgFrameRate, path);
    readText(o, "duration", s.duration, path);
    readText(o, "sample_rate", s.sampleRate, path);
    readInteger(o, "channels", s.channels, path);
    readInteger(o, "bits_per_sample", s.bitsPerSample, path);
    readText(o, "bits_per_raw_sample", s.bitsPerRawSample, path);
    readText(o, "channel_layout", s.channelLayout, path);
    readText(o, "color_range", s.colorRange, path);
    readText(o, "color_space", s.colorSpace, path);
    readText(o, "color_transfer", s.colorTransfer, path);
    readText(o, "color_primaries", s.colorPrimaries, path);
    readTags(o, "tags", s.tags, path);
    readList<FFprobeSideData>(o, "side_data_list", s.sideDataList, path, readSideData);
    readAttachedPic(o, s.attachedPic);
    return s;
}

FFprobeFrame readFrame(const Json& o, const std::string& path) {
    FFprobeFrame f;
    readText(o, "color_range", f.colorRange, path);
    readText(o, "color_space", f.colorSpace, path);
    readText(o, "color_transfer", f.colorTransfer, path);
    readText(o, "color_primaries", f.colorPrimaries, path);
    // Frame tags matter beside the stream's own: the colour code searches both for camera names.
    readTags(o, "tags", f.tags, path);
    readList<FFprobeSideData>(o, "side_data_list", f.sideDataList, path, readSideData);
    return f;
}

} // namespace

FFprobePayload FFprobePayload::decode(std::string_view json) {
    Json root;
    try {
        // A number past the range of a double reads as null, so only its own field is absent.
        root = ToolJson::parse(json, ToolJson::Overflow::null);
    } catch (const ToolJsonError& e) {
        throw FFprobeDecodingError(std::string("ffprobe report is not JSON: ") + e.what());
    }
    // Valid JSON can also be an array or a single value, and the member lookups below need an
    // object.
    if (!root.is_object())
        throw FFprobeDecodingError("ffprobe report is not a JSON object");
    FFprobePayload payload;
    // The empty starting path is why error paths begin with a dot. An object without any of the
    // three sections still decodes, to a payload with all of them absent.
    readList<FFprobeStream>(root, "streams", payload.streams, "", readStream);
    readList<FFprobeFrame>(root, "frames", payload.frames, "", readFrame);
    if (const Json* format = member(root, "format")) {
        if (!format->is_object())
            fail(".format", "an object");
        // Stored only after its fields have been read, so a present `format` means the section
        // existed in the report.
        FFprobeFormat f;
        readLenientText(*format, "format_name", f.formatName);
        readText(*format, "duration", f.duration, ".format");
        readTags(*format, "tags", f.tags, ".format");
        payload.format = std::move(f);
    }
    return payload;
}

bool FFprobeFormat::isStillImage() const {
    if (!formatName)
        return false;
    const std::string_view name = *formatName;
    // "_pipe" has five characters, so the length test asks for a name before it: "png_pipe"
    // counts, "_pipe" alone does not.
    return name == "image2" || (name.size() > 5 && name.ends_with("_pipe"));
}

// The pointer refers into this payload's own list and is valid only while the payload lives and
// the list is unchanged. A stream without a codec type is passed over, since an absent optional
// never equals "video".
const FFprobeStream* FFprobePayload::firstVideoStream() const {
    if (streams)
        for (const auto& s : *streams)
            if (s.codecType == "video" && !s.isAttachedPicture())
                return &s;
    return nullptr;
}

} // namespace kb
