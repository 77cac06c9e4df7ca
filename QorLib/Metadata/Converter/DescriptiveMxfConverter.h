// Conversion of an MXF clip's descriptive metadata sets (JSON payloads) to and from the model's
// descriptive records, through zorvmxf's own converters first and the JSON library as fallback.
#pragma once

#include "Logger.h"
#include "Metadata/CameraMetadata.h"
#include "Metadata/CameraSets.h"
#include "Metadata/ClipSets.h"
#include "Metadata/MonitoringSets.h"
#include "Metadata/OpticSets.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/RecordingSets.h"

#include "zorvmxf/zorvmxf.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QorLib {

namespace Mxf {

// Frees a list built by toZorvmxfDescriptiveMetadata: every slot's payload, then the list.
struct DescriptiveMetadataDeleter {
    void operator()(zorvmxf_descriptive_metadata_t* list) const;
};

} // namespace Mxf

using DescriptiveMetadataList =
    std::unique_ptr<zorvmxf_descriptive_metadata_t, Mxf::DescriptiveMetadataDeleter>;
// (set name, payload text) of the sets that neither converter could read.
using FailedSets = std::vector<std::pair<std::string, std::string>>;

// The reading fallback: parses the payload with the JSON library into target. On failure target keeps
// its previous state, the error is logged and false is returned.
template <typename T>
bool tryParseJson(std::string_view payload, std::string_view function, int result, std::optional<T>& target) {
    QORLIB_LOG(LogLevel::Warning, "Error parsing json string with " << function << " ("
                                                                    << zorvmxf_strerror(result)
                                                                    << "). Using nlohmann::json fallback.");
    try {
        target = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, true, false).get<T>();
        return true;
    } catch (const std::exception& e) {
        QORLIB_LOG(LogLevel::Error, "Error parsing json string: " << e.what());
        return false;
    }
}

// The writing fallback: the record's JSON form, compact, replaces text. Invalid UTF-8 fails (logged,
// false returned, text unchanged).
template <typename T>
bool tryCreateJson(const T& record, std::string_view function, int result, std::string& text) {
    QORLIB_LOG(LogLevel::Warning, "Error creating json string with " << function << " ("
                                                                     << zorvmxf_strerror(result)
                                                                     << "). Using nlohmann::json fallback.");
    try {
        text = nlohmann::json(record).dump();
        return true;
    } catch (const std::exception& e) {
        QORLIB_LOG(LogLevel::Error, "Error creating json string: " << e.what());
        return false;
    }
}

// One set slot: content type "application/json", the name, the schema URI and an owned copy of the
// payload. INVALID_VALUE when a text cannot be held as the library's UTF-16.
zorvmxf_dm_set_t createDescriptiveMetadataSet(const std::string& name, const std::string& schemaUri,
                                              const std::string& payload);

class DescriptiveMxfConverter {
public:
    // Reading. Sets of other content types and unknown names are skipped; sets neither converter can
    // read land in the failed-set list. A name or content type that is not ASCII throws.
    static void appendDescriptiveMetadata(const zorvmxf_descriptive_metadata_t& list,
                                          StaticMetadata& metadata);
    static StaticMetadata toDescriptiveMetadata(const zorvmxf_descriptive_metadata_t& list);

    static void toCameraDevice(std::string_view payload, std::optional<Camera::CameraDevice>& target,
                               FailedSets& failed);
    static void toAncillaryDevice(std::string_view payload, std::optional<Optic::AncillaryDevice>& target,
                                  FailedSets& failed);
    static void toLensDevice(std::string_view payload, std::optional<Optic::LensDevice>& target,
                             FailedSets& failed);
    static void toLensConverter(std::string_view payload, std::optional<Optic::LensConverter>& target,
                                FailedSets& failed);
    static void toRecordingMedium(std::string_view payload, std::optional<Recording::Medium>& target,
                                  FailedSets& failed);
    static void toSlateInfo(std::string_view payload, std::optional<Clip::SlateInfo>& target,
                            FailedSets& failed);
    static void toFrameLine(std::string_view payload, std::optional<Monitoring::FrameLine>& target,
                            FailedSets& failed);
    static void toCustom3DLutDesignData(std::string_view payload,
                                        std::optional<Processing::Custom3DLutDesignData>& target,
                                        FailedSets& failed);
    static void toZorvVideoParametersGen2(std::string_view payload,
                                          std::optional<Processing::ZorvVideoParametersGen2>& target,
                                          FailedSets& failed);

    // Writing: one set per present record (at most 12). The converters' errors pass through; JSON_ERROR
    // when neither converter can write a record.
    static DescriptiveMetadataList toZorvmxfDescriptiveMetadata(const StaticMetadata& metadata);

    static std::string toCameraDeviceJsonString(const Camera::CameraDevice& record);
    static std::string toAncillaryDeviceJsonString(const Optic::AncillaryDevice& record);
    static std::string toLensDeviceJsonString(const Optic::LensDevice& record);
    static std::string toLensConverterJsonString(const Optic::LensConverter& record);
    static std::string toRecordingMediumJsonString(const Recording::Medium& record);
    static std::string toSlateInfoJsonString(const Clip::SlateInfo& record);
    static std::string toFrameLineJsonString(const Monitoring::FrameLine& record);
    static std::string toCustom3DLutDesignDataJsonString(const Processing::Custom3DLutDesignData& record);
    static std::string toZorvVideoParametersGen2JsonString(const Processing::ZorvVideoParametersGen2& record);
};

} // namespace QorLib
