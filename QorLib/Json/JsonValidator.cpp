// Validators of the metadata-extraction document and of the simple JSON.
#include "Json/JsonValidator.h"

#include "Result.h"
#include "Json/IoFormat.h"
#include "Json/JsonSchemaStore.h"
#include "Json/SchemaLookup.h"

#include <exception>
#include <utility>

namespace QorLib::JsonValidation {

using nlohmann::json;
using S = JsonSchemaLookup;

namespace {

constexpr const char* kGuardMessage = "Error validating JSON clip based metadata: ";

json parseStrict(std::string_view text) {
    return json::parse(text, nullptr, true, false);
}

// Runs the step and turns any error it raises into the one INVALID_FORMAT error of the document
// validators; a library error contributes its formatted text.
template <typename Step> void guarded(Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (const Result& e) {
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, kGuardMessage << e.msgText());
    } catch (const std::exception& e) {
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, kGuardMessage << e.what());
    }
}

bool isEmptySets(const json& sets) {
    return sets.is_null() || (sets.is_structured() && sets.empty());
}

void validateClipBasedMetadataSets(const std::string& jsonText, std::vector<std::string>& errors) {
    guarded([&] {
        const json root = parseStrict(jsonText);
        if (!root.is_object())
            return;
        struct StaticSet {
            const char* jsonName;
            const char* name;
            bool list;
        };
        const StaticSet sets[] = {
            {S::sensorDeviceJsonName(), S::sensorDeviceName(), false},
            {S::sensorStateStaticJsonName(), S::sensorStateStaticName(), false},
            {S::clipInfoJsonName(), S::clipInfoName(), false},
            {S::imageSizeJsonName(), S::imageSizeName(), false},
            {S::projectRateJsonName(), S::projectRateName(), false},
            {S::textureJsonName(), S::textureName(), false},
            {S::colorJsonName(), S::colorName(), false},
            {S::whiteBalanceJsonName(), S::whiteBalanceName(), false},
            {S::processingJsonName(), S::processingName(), false},
            {S::audioJsonName(), S::audioName(), false},
            {S::checksumStaticJsonName(), S::checksumStaticName(), false},
            {S::zorvVideoParamGen2JsonName(), S::zorvVideoParamGen2Name(), true},
            {S::custom3DLutDesignDataJsonName(), S::custom3DLutDesignDataName(), true},
            {S::cameraDeviceJsonName(), S::cameraDeviceName(), false},
            {S::ancillaryDeviceJsonName(), S::ancillaryDeviceName(), true},
            {S::lensDeviceJsonName(), S::lensDeviceName(), false},
            {S::lensConverterJsonName(), S::lensConverterName(), false},
            {S::recordingMediumJsonName(), S::recordingMediumName(), false},
            {S::slateInfoJsonName(), S::slateInfoName(), false},
            {S::frameLineJsonName(), S::frameLineName(), false},
        };
        for (const auto& set : sets) {
            if (!root.contains(set.jsonName))
                continue;
            const json& value = root.at(set.jsonName);
            if (!set.list) {
                validateJson(value.dump(), set.name, false, errors);
                continue;
            }
            if (!value.is_array())
                QORLIB_THROW(ErrorCode::JSON_ERROR, "\"" << set.jsonName << "\" must be an array.");
            for (const auto& element : value)
                validateJson(element.dump(), set.name, false, errors);
        }
    });
}

} // namespace

std::vector<std::string> JsonValidator::validate(std::string_view jsonText) {
    std::vector<std::string> errors;
    validateJson(jsonText, S::zorvMetadataExtractionFormat(), false, errors);

    guarded([&] {
        const json root = parseStrict(jsonText);
        // A missing member counts as none at all.
        const json sets = root.value("clipBasedMetadataSets", json());
        if (isEmptySets(sets))
            QORLIB_THROW(ErrorCode::JSON_ERROR, "No clip based metadata sets in JSON string.");
        for (const auto& element : sets) {
            const auto set = element.get<IoFormat::ClipBasedMetadataSet>();
            if (set.metadataSetName == S::mxfGenericStaticName())
                continue;
            validateJson(json(set.metadataSetPayload).dump(), set.metadataSetName, false, errors);
        }
        for (const auto& element : root.at("descriptiveMetadataSets")) {
            const auto set = element.get<IoFormat::DescriptiveMetadataSet>();
            const json payload = set.metadataSetPayload ? json(*set.metadataSetPayload) : json();
            validateJson(payload.dump(), set.metadataSetName, false, errors);
        }
    });

    guarded([&] {
        const json root = parseStrict(jsonText);
        const char* const frameSets[] = {
            S::checksumDynName(),    S::opticalFilterName(),   S::lensStateName(),   S::positionalName(),
            S::sensorStateDynName(), S::whiteBalanceDynName(), S::ptpTimestampName()};
        for (const auto& frame : root.at("frameBasedMetadata").at("frames")) {
            const json& sets = frame.at("frameBasedMetadataSets");
            if (!sets.is_object())
                continue;
            for (const char* name : frameSets)
                if (sets.contains(name))
                    validateJson(sets.at(name).dump(), name, true, errors);
        }
    });
    return errors;
}

std::vector<std::string> SimpleJsonValidator::validate(const std::string& jsonText) {
    std::vector<std::string> errors;
    validateClipBasedMetadataSets(jsonText, errors);

    guarded([&] {
        const json root = parseStrict(jsonText);
        struct FrameSet {
            const char* jsonName;
            const char* name;
        };
        const FrameSet frameSets[] = {
            {S::lensStateJsonName(), S::lensStateName()},
            {S::sensorStateDynJsonName(), S::sensorStateDynName()},
            {S::whiteBalanceDynJsonName(), S::whiteBalanceDynName()},
            {S::opticalFilterJsonName(), S::opticalFilterName()},
            {S::positionalJsonName(), S::positionalName()},
            {S::checksumDynJsonName(), S::checksumDynName()},
            {S::ptpTimestampJsonName(), S::ptpTimestampName()},
        };
        for (const auto& frame : root.at("frameBased")) {
            if (!frame.is_object())
                continue;
            for (const auto& set : frameSets)
                if (frame.contains(set.jsonName))
                    validateJson(frame.at(set.jsonName).dump(), set.name, true, errors);
        }
    });
    return errors;
}

} // namespace QorLib::JsonValidation
