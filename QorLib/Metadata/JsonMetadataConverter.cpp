// Writing and reading the metadata-extraction JSON document.
#include "Metadata/JsonMetadataConverter.h"

#include "Logger.h"
#include "Metadata/MetadataUtils.h"
#include "Result.h"
#include "Json/JsonFieldIo.h"
#include "Json/JsonValidator.h"
#include "Json/SchemaLookup.h"

#include <exception>
#include <utility>

namespace QorLib {

using JsonFieldIo::get_stack_optional;
using nlohmann::json;
using S = JsonSchemaLookup;

namespace {

// Every stored text of sets with that display name, in the order they were met. All are written,
// not only the first, so that reading the document back gives the same failed texts again.
void addOriginalPayloads(const StaticMetadata& metadata, const char* name, const char* schemaUri,
                         std::vector<IoFormat::DescriptiveMetadataSet>& sets) {
    // The whole list is scanned on each call, so one name can yield several sets and a name
    // without failed texts yields none. Empty texts are passed on as well; the callee drops them.
    for (const auto& [setName, text] : metadata.descriptiveMetadataSets.failedJsonStrings)
        if (setName == name)
            addDescriptiveMetadataSetWithOriginalPayload(setName, schemaUri, text, sets);
}

// Dumps strictly first, so that well-formed strings are written unchanged and the warning is
// logged just for a document that holds bytes outside UTF-8. The second dump starts again from the
// untouched document, so nothing of the failed attempt reaches the result.
std::string serialise(const json& document) {
    try {
        return document.dump(4, ' ', false, json::error_handler_t::strict) + "\n";
    } catch (const json::type_error& e) {
        // Replacing bytes cures nothing but an encoding error, so any other type error goes on to
        // writeDocument, which turns it into a JSON_ERROR.
        if (e.id != 316) // invalid UTF-8
            throw;
        QORLIB_LOG(LogLevel::Warning, "Could not convert metadata structures to json: "
                                          << e.what()
                                          << ". Replacing the invalid UTF-8 sequence with 'U+FFFD'.");
    }
    return document.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
}

// The last step shared by the toJson overloads. It has its own catch, and they call it outside
// theirs, so that a failure here gets the "Failed to create json string" prefix once and not
// twice.
std::string writeDocument(const IoFormat::MetadataIoFormat& format,
                          std::optional<std::uint32_t> maxStringValueSize) {
    try {
        json document = format;
        // The limit is applied to the values in the tree, before the dump. Cutting the finished
        // text instead would break its quoting and nesting. Without a limit the strings keep their
        // full length.
        if (maxStringValueSize)
            JsonUtils::shortenStringValues(document, *maxStringValueSize);
        return serialise(document);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Failed to create json string: " << e.what());
    }
}

// The result refers into root and is valid no longer than root is. A missing key, or a parent that
// is no object, makes at() throw, which the callers turn into their own error.
const json& parseFrames(const json& root) {
    return root.at("frameBasedMetadata").at("frames");
}

// Fills the record in place, the sets before the number and the timecode. If a later step throws,
// what was read before it stays in the record, so a caller that catches the error must not take
// the record as unchanged.
void readFrame(const json& element, DynamicMetadata& frame) {
    fillDynamicData(element.at("frameBasedMetadataSets"), frame);
    frame.frameNo = JsonFieldIo::readValue<std::int64_t>(element.at("frameNo"), "frameNo");
    // The timecode is optional, unlike the sets and the number: a frame without the key leaves the
    // record's timecode as it was. Present text must have the eleven-character form
    // timecodeFromString expects.
    if (element.contains("timecode"))
        frame.timecode = timecodeFromString(element.at("timecode").get<std::string>());
}

// The clip-based sets by display name, in the order they are compared.
using ClipSetReader = void (*)(const json& payload, StaticMetadata& metadata);
// Pairs the function that gives a display name with the reader for that set's payload. The name is
// fetched when a set is looked up, not when the table is built.
struct ClipSetEntry {
    const char* (*name)();
    ClipSetReader read;
};

// A set the document lists is read into the record (made when there is none yet); one it does not list
// stays absent.
template <typename T, std::optional<T> StaticMetadata::*member>
void readPresentSet(const json& payload, StaticMetadata& metadata) {
    // An existing record is kept and read over, so this differs from the audio and MXF readers
    // below, which begin with a new one. As the record is made before its payload is read, it
    // stays present even if reading then throws.
    auto& record = metadata.*member;
    if (!record)
        record.emplace();
    // Found by argument-dependent lookup, so a type added to the table needs its from_json
    // declared in its own namespace.
    from_json(payload, *record);
}

// The first entry with a matching name wins, so names must be unique here. To support another
// clip-based set, add its reader to this table and its writing call to
// convertClipBasedMetadataSets; a set that has just one of them does not survive a round trip.
const ClipSetEntry kClipSets[] = {
    {S::sensorDeviceName, readPresentSet<Sensor::Device, &StaticMetadata::sensorDevice>},
    {S::sensorStateStaticName, readPresentSet<Sensor::SensorStateStatic, &StaticMetadata::sensorState>},
    {S::clipInfoName, [](const json& p, StaticMetadata& m) { Clip::from_json(p, m.clipInfo); }},
    {S::imageSizeName, [](const json& p, StaticMetadata& m) { Recording::from_json(p, m.imageSize); }},
    {S::projectRateName,
     [](const json& p, StaticMetadata& m) {
         // Both keys are required: a payload lacking either one makes at() throw and fails the
         // whole read. The dropframe flag is assigned first, so it is already changed when
         // timebase turns out to be missing.
         m.projectRate.dropframe = p.at("dropframe").get<bool>();
         m.projectRate.timebase = p.at("timebase").get<std::string>();
     }},
    {S::checksumStaticName,
     [](const json& p, StaticMetadata& m) {
         m.checksumStatic.checksumType = get_stack_optional<Recording::ImageChecksumType>(p, "checksumType");
     }},
    {S::processingName, readPresentSet<Processing::Processing, &StaticMetadata::processing>},
    {S::colorName, readPresentSet<Processing::Color, &StaticMetadata::color>},
    {S::textureName, readPresentSet<Processing::Texture, &StaticMetadata::texture>},
    {S::whiteBalanceName, readPresentSet<Processing::WhiteBalanceStatic, &StaticMetadata::whiteBalance>},
    {S::audioName,
     [](const json& p, StaticMetadata& m) {
         // Calling emplace() on a filled optional destroys the old value, so nothing of an earlier
         // audio record is mixed with the new payload.
         m.audio.emplace();
         Recording::from_json(p, *m.audio);
     }},
    {S::mxfGenericStaticName,
     [](const json& p, StaticMetadata& m) {
         m.mxfMetadata.emplace();
         Mxf::from_json(p, *m.mxfMetadata);
     }},
};

// Sets of other names are skipped.
void readClipSet(const IoFormat::ClipBasedMetadataSet& set, StaticMetadata& metadata) {
    // A linear search is enough for a table this short. When the document lists the same name
    // twice, both entries are read in turn, the later one over or in place of the earlier.
    for (const auto& entry : kClipSets) {
        if (set.metadataSetName == entry.name()) {
            // The payload was held as separate members in the envelope record; here it becomes one
            // JSON object again, which is the form the readers take.
            entry.read(json(set.metadataSetPayload), metadata);
            return;
        }
    }
}

// A parsed set held only until it is appended to its list.
template <typename T>
void appendDescriptiveSet(const IoFormat::DescriptiveMetadataSet& set, StaticMetadata& metadata,
                          void (*reader)(const json&, T&), std::vector<T>& list) {
    // This stays empty for a set that carries just an original payload. Its text then goes to the
    // failed texts and the list gets no element, so a default-made record never appears in the
    // list.
    std::optional<T> value;
    readDescriptiveMetadataSet(set, value, metadata.descriptiveMetadataSets.failedJsonStrings, reader);
    if (value)
        list.push_back(std::move(*value));
}

// Each LUT-design set becomes an element of its own holding only that part. The document does not
// tie design data and video parameters together (the clip's own descriptive sets do not either),
// so pairing them up here would merge elements that were apart when written.
template <typename T>
void appendDesignPart(const IoFormat::DescriptiveMetadataSet& set, StaticMetadata& metadata,
                      void (*reader)(const json&, T&), std::optional<T> Processing::The3DLutDesign::*part) {
    // The list of designs is asked for after a part has been read. A set that holds just an
    // original payload, or one whose reader throws, therefore adds no empty design.
    std::optional<T> value;
    readDescriptiveMetadataSet(set, value, metadata.descriptiveMetadataSets.failedJsonStrings, reader);
    if (value)
        (lutDesignsToFill(metadata).emplace_back().*part) = std::move(value);
}

using DescriptiveSetReader = void (*)(const IoFormat::DescriptiveMetadataSet& set, StaticMetadata& metadata);
// The counterpart of ClipSetEntry for descriptive sets. Its reader gets the whole set instead of
// the payload alone, because it must also handle an original payload and needs the set's name to
// file the text under.
struct DescriptiveSetEntry {
    const char* (*name)();
    DescriptiveSetReader read;
};

// The reader argument may be an overloaded name such as Optic::from_json: the type of the optional
// member fixes T, and T picks the overload. A set repeated in the document replaces the record
// read before it, while failed texts add up.
#define QORLIB_SINGLE_SET(member, reader)                                                                    \
    [](const IoFormat::DescriptiveMetadataSet& set, StaticMetadata& m) {                                     \
        auto& d = m.descriptiveMetadataSets;                                                                 \
        readDescriptiveMetadataSet(set, d.member, d.failedJsonStrings, reader);                              \
    }

// Names with one record in the metadata use the macro. Ancillary devices and the two LUT-design
// parts may occur several times, so their readers append and keep document order.
const DescriptiveSetEntry kDescriptiveSets[] = {
    {S::cameraDeviceName, QORLIB_SINGLE_SET(cameraDevice, Camera::from_json)},
    {S::ancillaryDeviceName,
     [](const IoFormat::DescriptiveMetadataSet& set, StaticMetadata& m) {
         appendDescriptiveSet(set, m, Optic::from_json, m.descriptiveMetadataSets.ancillaryDevice);
     }},
    {S::lensDeviceName, QORLIB_SINGLE_SET(lensDevice, Optic::from_json)},
    {S::lensConverterName, QORLIB_SINGLE_SET(lensConverter, Optic::from_json)},
    {S::recordingMediumName, QORLIB_SINGLE_SET(recordingMedium, Recording::from_json)},
    {S::slateInfoName, QORLIB_SINGLE_SET(slateInfo, Clip::from_json)},
    {S::frameLineName, QORLIB_SINGLE_SET(frameline, Monitoring::from_json)},
    {S::custom3DLutDesignDataName,
     [](const IoFormat::DescriptiveMetadataSet& set, StaticMetadata& m) {
         appendDesignPart(set, m, Processing::from_json, &Processing::The3DLutDesign::lut3DDesignCustom);
     }},
    {S::zorvVideoParamGen2Name,
     [](const IoFormat::DescriptiveMetadataSet& set, StaticMetadata& m) {
         appendDesignPart(set, m, Processing::from_json,
                          &Processing::The3DLutDesign::lut3DDesignZORVVideoParamsV2);
     }},
};

#undef QORLIB_SINGLE_SET

// Sets of other names are skipped.
void readDescriptiveSet(const IoFormat::DescriptiveMetadataSet& set, StaticMetadata& metadata) {
    // Stops at the first matching name. An unknown name leaves no trace, not even in the failed
    // texts, so such a set is gone when the metadata is written again.
    for (const auto& entry : kDescriptiveSets) {
        if (set.metadataSetName == entry.name()) {
            entry.read(set, metadata);
            return;
        }
    }
}

} // namespace

void failWithFindings(const std::vector<std::string>& findings, const char* message,
                      const std::exception& cause) {
    std::string details;
    for (const auto& finding : findings)
        details += finding + "\n";
    // Text can satisfy the validator and still fail to convert, for example through a timecode of
    // the wrong length. The cause is then the one explanation there is.
    if (findings.empty())
        details = cause.what();
    QORLIB_THROW(ErrorCode::INVALID_FORMAT, message << details);
}

// The writing half of the round trip for failed texts; originalPayloadText is the reading half.
// The text {"a":1} is stored as content, while [1] is valid JSON but no object, so the conversion
// throws and it is stored as contentText.
void addDescriptiveMetadataSetWithOriginalPayload(const std::string& name, const std::string& schemaUri,
                                                  const std::string& text,
                                                  std::vector<IoFormat::DescriptiveMetadataSet>& sets) {
    if (text.empty())
        return;
    // The regular payload is left unset, so on reading, readDescriptiveMetadataSet makes no record
    // and just puts the text back among the failed ones.
    IoFormat::DescriptiveMetadataSet set;
    set.metadataSetName = name;
    set.metadataSetSchemaUri = schemaUri;
    IoFormat::OriginalPayloadOptional original;
    original.contentType = "application/json";
    try {
        original.content = json::parse(text).get<IoFormat::JsonMembers>();
    } catch (const json::exception& e) {
        // Text that is no JSON object travels as it is, so nothing of it is lost.
        original.contentText = text;
        QORLIB_LOG(LogLevel::Warning, "The json string is not valid json:  " << e.what());
    }
    set.originalPayload = std::move(original);
    sets.push_back(std::move(set));
}

// Raw text comes back exactly as it was. An object comes back with the same members but new
// spacing: {"a":1} returns spread over three lines, so do not compare such texts byte by byte
// after a round trip.
std::string originalPayloadText(const IoFormat::OriginalPayloadOptional& payload) {
    if (payload.contentText)
        return *payload.contentText;
    return json(payload.content).dump(4);
}

// Clip info, image size, project rate and static checksum are written in every case, so the list
// is never empty. toStaticMetadata depends on that: it refuses a document without clip-based sets.
std::vector<IoFormat::ClipBasedMetadataSet> convertClipBasedMetadataSets(const StaticMetadata& metadata) {
    std::vector<IoFormat::ClipBasedMetadataSet> sets;
    // A set the clip does not carry is left out: the document requires none of them.
    const auto present = [&](const char* name, const char* schemaUri, const auto& record) {
        if (record)
            addClipBasedMetadatSet(name, schemaUri, record, sets);
    };
    present(S::sensorDeviceName(), S::sensorDeviceSchema(), metadata.sensorDevice);
    present(S::sensorStateStaticName(), S::sensorStateStaticSchema(), metadata.sensorState);
    addClipBasedMetadatSet(S::clipInfoName(), S::clipInfoSchema(), metadata.clipInfo, sets);
    addClipBasedMetadatSet(S::imageSizeName(), S::imageSizeSchema(), metadata.imageSize, sets);
    addClipBasedMetadatSet(S::projectRateName(), S::projectRateSchema(), metadata.projectRate, sets);
    addClipBasedMetadatSet(S::checksumStaticName(), S::checksumStaticSchema(), metadata.checksumStatic, sets);
    present(S::colorName(), S::colorSchema(), metadata.color);
    present(S::processingName(), S::processingSchema(), metadata.processing);
    present(S::textureName(), S::textureSchema(), metadata.texture);
    present(S::whiteBalanceName(), S::whiteBalanceSchema(), metadata.whiteBalance);
    present(S::audioName(), S::audioSchema(), metadata.audio);
    present(S::mxfGenericStaticName(), S::mxfGenericStaticSchema(), metadata.mxfMetadata);
    return sets;
}

// Each name's payload comes before its failed texts. Failed texts of different names are thus
// grouped by the order of the calls here and not by their order in the list; the LUT-design texts
// at the end are the exception.
std::vector<IoFormat::DescriptiveMetadataSet> convertDescriptiveMetadataSets(const StaticMetadata& metadata) {
    const auto& d = metadata.descriptiveMetadataSets;
    std::vector<IoFormat::DescriptiveMetadataSet> sets;
    const auto single = [&](const char* name, const char* schemaUri, const auto& record) {
        addDescriptiveMetadataSetWithPayload(name, schemaUri, record, sets);
        addOriginalPayloads(metadata, name, schemaUri, sets);
    };
    single(S::cameraDeviceName(), S::cameraDeviceSchema(), d.cameraDevice);
    // One set is written per device, which is why the single helper does not fit. The failed texts
    // follow after the loop; inside it they would be repeated for every device.
    for (const auto& device : d.ancillaryDevice)
        addDescriptiveMetadataSetWithPayload(S::ancillaryDeviceName(), S::ancillaryDeviceSchema(),
                                             std::optional<Optic::AncillaryDevice>(device), sets);
    addOriginalPayloads(metadata, S::ancillaryDeviceName(), S::ancillaryDeviceSchema(), sets);
    single(S::lensDeviceName(), S::lensDeviceSchema(), d.lensDevice);
    single(S::lensConverterName(), S::lensConverterSchema(), d.lensConverter);
    single(S::recordingMediumName(), S::recordingMediumSchema(), d.recordingMedium);
    single(S::slateInfoName(), S::slateInfoSchema(), d.slateInfo);
    single(S::frameLineName(), S::frameLineSchema(), d.frameline);
    // A design that has both parts yields two sets, the custom data first. Reading them back gives
    // two designs with one part each, since appendDesignPart never joins them.
    for (const auto& design : orEmpty(metadata.color).lut3DDesign) {
        addDescriptiveMetadataSetWithPayload(S::custom3DLutDesignDataName(), S::custom3DLutDesignDataSchema(),
                                             design.lut3DDesignCustom, sets);
        addDescriptiveMetadataSetWithPayload(S::zorvVideoParamGen2Name(), S::zorvVideoParamGen2Schema(),
                                             design.lut3DDesignZORVVideoParamsV2, sets);
    }
    // In the order of the failed texts, so they read back in that order.
    for (const auto& [name, text] : d.failedJsonStrings) {
        // These two names share one pass to keep their relative order, which two calls of
        // addOriginalPayloads would lose. Names that have a call above were written there and are
        // passed over.
        if (name == S::custom3DLutDesignDataName())
            addDescriptiveMetadataSetWithOriginalPayload(name, S::custom3DLutDesignDataSchema(), text, sets);
        else if (name == S::zorvVideoParamGen2Name())
            addDescriptiveMetadataSetWithOriginalPayload(name, S::zorvVideoParamGen2Schema(), text, sets);
    }
    return sets;
}

IoFormat::FrameBasedMetadataSets convertFrameBasedMetadataSets(span<const DynamicMetadata> frames) {
    IoFormat::FrameBasedMetadataSets result;
    // Must come before front(), which is undefined on an empty span. The toJson overload for a
    // clip without frames takes this path and gets neither schema URIs nor frames.
    if (frames.empty())
        return result;
    auto& uris = result.schemaUris;
    const DynamicMetadata& first = frames.front();
    uris[S::positionalName()] = S::positionalSchema();
    uris[S::lensStateName()] = S::lensStateSchema();
    // Like the PTP timestamp, the sets of the capture only where the first frame has them.
    if (first.sensorState)
        uris[S::sensorStateDynName()] = S::sensorStateDynSchema();
    if (first.whiteBalance)
        uris[S::whiteBalanceDynName()] = S::whiteBalanceDynSchema();
    if (first.filter)
        uris[S::opticalFilterName()] = S::opticalFilterSchema();
    uris[S::checksumDynName()] = S::checksumDynSchema();
    if (first.ptpTimestamp)
        uris[S::ptpTimestampName()] = S::ptpTimestampSchema();
    result.frames.reserve(frames.size());
    // Here each frame decides for itself which optional sets it writes, while the schema URIs
    // above follow the first frame.
    for (const auto& frame : frames) {
        IoFormat::FrameBasedMetadata out;
        out.frameNo = frame.frameNo;
        if (frame.timecode)
            out.timecode = timecodeToString(*frame.timecode);
        auto& sets = out.frameBasedMetadataSets;
        // Position and lens state are written for every frame because fillDynamicData demands both
        // on reading.
        sets[S::positionalName()] = JsonUtils::toJsonValue(frame.positional);
        sets[S::lensStateName()] = JsonUtils::toJsonValue(frame.lensState);
        if (frame.sensorState)
            sets[S::sensorStateDynName()] = JsonUtils::toJsonValue(*frame.sensorState);
        if (frame.whiteBalance)
            sets[S::whiteBalanceDynName()] = JsonUtils::toJsonValue(*frame.whiteBalance);
        if (frame.filter)
            sets[S::opticalFilterName()] = JsonUtils::toJsonValue(*frame.filter);
        sets[S::checksumDynName()] = JsonUtils::toJsonValue(frame.checksumDynamic); // null without checksum
        if (frame.ptpTimestamp)
            sets[S::ptpTimestampName()] = JsonUtils::toJsonValue(*frame.ptpTimestamp);
        result.frames.push_back(std::move(out));
    }
    return result;
}

// Reads in place: a failure partway leaves the sets read so far in the frame. The sets object must
// hold the lens state and position keys, or at() throws.
void fillDynamicData(const json& sets, DynamicMetadata& frame) {
    // The sets of a frame's capture are there only where the clip's frames carry one.
    const auto present = [&](const char* name, auto& record) {
        // On a value that is no object, find() gives end(), so the lambda skips it without an
        // error; the at() call for the lens state then reports it. A set that is found gets a
        // fresh record, so no earlier members remain.
        const auto found = sets.find(name);
        if (found != sets.end() && !found->is_null())
            found->get_to(record.emplace());
    };
    present(S::opticalFilterName(), frame.filter);
    sets.at(S::lensStateName()).get_to(frame.lensState);
    const json& positional = sets.at(S::positionalName());
    (void)positional.get_ref<const json::object_t&>(); // a required object
    // By now the value is known to be an object: the reference taken above throws a type error for
    // null, an array or a plain value, before the frame's position is touched.
    positional.get_to(frame.positional);
    present(S::sensorStateDynName(), frame.sensorState);
    present(S::whiteBalanceDynName(), frame.whiteBalance);
    if (sets.contains(S::ptpTimestampName()))
        frame.ptpTimestamp = sets.at(S::ptpTimestampName()).get<Recording::PtpTimestamp>();
    // The writer puts null here for a frame without checksum: that reads back as no checksum.
    const auto checksum = sets.find(S::checksumDynName());
    if (checksum != sets.end() && !checksum->is_null()) {
        // Read into a local first, so that a malformed checksum throws without changing the one in
        // the frame.
        Recording::ChecksumDynamic value;
        Recording::from_json(*checksum, value);
        frame.checksumDynamic = value;
    }
}

// Works in two stages: the model is converted to envelope records, then those become JSON text.
// Nothing is returned unless both succeed, and a std::exception from either comes out as
// JSON_ERROR.
std::string JsonMetadataConverter::toJson(const StaticMetadata& metadata, span<const DynamicMetadata> frames,
                                          std::optional<std::uint32_t> maxStringValueSize) {
    IoFormat::MetadataIoFormat format;
    try {
        format.zorvJsonHeader = metadata.zorvJsonHeader;
        format.clipBasedMetadataSets = convertClipBasedMetadataSets(metadata);
        format.descriptiveMetadataSets = convertDescriptiveMetadataSets(metadata);
        format.frameBasedMetadata = convertFrameBasedMetadataSets(frames);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Failed to create json string: " << e.what());
    }
    return writeDocument(format, maxStringValueSize);
}

std::string JsonMetadataConverter::toJson(const StaticMetadata& metadata,
                                          std::optional<std::uint32_t> maxStringValueSize) {
    // The empty span gives a document whose frame section has no frames.
    return toJson(metadata, span<const DynamicMetadata>(), maxStringValueSize);
}

// Fills the header and the frames alone and sets no string limit. The result is meant for
// toDynamicMetadata; toStaticMetadata would fail on it for want of clip-based sets.
std::string JsonMetadataConverter::toJson(span<const DynamicMetadata> frames,
                                          const IoFormat::ZorvJsonHeader& header) {
    IoFormat::MetadataIoFormat format;
    try {
        format.zorvJsonHeader = header;
        format.frameBasedMetadata = convertFrameBasedMetadataSets(frames);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::JSON_ERROR, "Failed to create json string: " << e.what());
    }
    return writeDocument(format, std::nullopt);
}

// Reads into the caller's record without clearing it. Ancillary devices and failed texts are
// appended, so reading the same text twice into one record doubles them; start from a fresh
// record. After an error the sets read before it remain.
void JsonMetadataConverter::toStaticMetadata(const std::string& text, StaticMetadata& metadata) {
    try {
        // The flags make the parser throw on malformed text and treat comments as errors.
        const json root = json::parse(text, nullptr, true, false);
        root.at(S::zorvJsonHeaderJsonName()).get_to(metadata.zorvJsonHeader);
        // The entries of an array, or the member values of an object; null has none.
        const json& clipSets = root.at("clipBasedMetadataSets");
        // True for null, [] and {} alike.
        if (clipSets.empty())
            QORLIB_THROW(ErrorCode::JSON_ERROR, "No clip based metadata sets in JSON string.");
        for (const auto& entry : clipSets)
            readClipSet(entry.get<IoFormat::ClipBasedMetadataSet>(), metadata);
        // The key is required but may hold an empty list, as for a clip that has no descriptive
        // sets.
        for (const auto& entry : root.at("descriptiveMetadataSets"))
            readDescriptiveSet(entry.get<IoFormat::DescriptiveMetadataSet>(), metadata);
    } catch (const std::exception& e) {
        // The validator runs just after a failure, so a document that converts is not checked
        // against the schema and costs no second pass.
        failWithFindings(JsonValidation::JsonValidator::validate(text),
                         "Error parsing StaticMetadata from Json file:\n", e);
    }
}

// Keeps the order of the document and is all or nothing: failWithFindings does not return, so one
// bad frame discards those already read. An empty frame list gives an empty vector.
std::vector<DynamicMetadata> JsonMetadataConverter::toDynamicMetadata(const std::string& text) {
    std::vector<DynamicMetadata> result;
    try {
        const json root = json::parse(text, nullptr, true, false);
        const json& frames = parseFrames(root);
        result.reserve(frames.size());
        for (const auto& element : frames)
            readFrame(element, result.emplace_back());
    } catch (const std::exception& e) {
        failWithFindings(JsonValidation::JsonValidator::validate(text),
                         "Error parsing DynamicMetadata from Json file:\n", e);
    }
    return result;
}

// The index is a position, not a frame number: with frames numbered from 100, index 0 gives frame
// 100. Each call parses the whole text, so reading many frames is far cheaper through the overload
// that returns them all.
void JsonMetadataConverter::toDynamicMetadata(const std::string& text, std::uint64_t index,
                                              DynamicMetadata& out) {
    json frames;
    try {
        // The parsed root is a temporary that dies at the end of this statement. Assigning to a
        // json value copies the frames out in time; binding a reference instead would leave it
        // dangling.
        frames = parseFrames(json::parse(text, nullptr, true, false));
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Error parsing DynamicMetadata from Json file: " << e.what());
    }
    json frame;
    try {
        // Has its own try so that an index past the end is reported as INVALID_VALUE, apart from
        // the INVALID_FORMAT of a bad document. A "frames" value that is no array also fails here.
        frame = frames.at(static_cast<json::size_type>(index));
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Error getting frame with index " << index << " from JSON: " << e.what());
    }
    try {
        readFrame(frame, out);
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Error parsing DynamicMetadata from Json file: " << e.what());
    }
}

} // namespace QorLib
