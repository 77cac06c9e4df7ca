// The nine descriptive set kinds of an MXF clip between their JSON payloads and the model's records:
// zorvmxf's record converters first, the model's JSON mapping when those fail.
#include "Metadata/Converter/DescriptiveMxfConverter.h"

#include "Metadata/Converter/MxfConverterUtils.h"
#include "Result.h"
#include "Json/SchemaLookup.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace QorLib {

namespace {

constexpr std::size_t kListCapacity = 12;
constexpr std::size_t kSmallBuffer = 2096;
constexpr std::size_t kAncillaryBuffer = 20480;
constexpr std::size_t kLutDesignBuffer = 5244928; // 5 MiB of design value as base64, and the rest
constexpr std::size_t kFrameLineRects = 3;
constexpr std::size_t kFrameLineNameBuffer = 64;
constexpr std::size_t kMaxValueTypes = 4;
constexpr std::size_t kMaxDistinguished = 4;

template <typename T> T zeroed() {
    T record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// Library text fields are zero-terminated within their width; a damaged record may lack the zero.
template <std::size_t N> std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// A text the field cannot hold with its terminating zero is not cut: the record then goes through the
// JSON fallback, which keeps it whole.
template <std::size_t N> bool putText(char (&field)[N], const std::string& text) {
    if (text.size() >= N || text.find('\0') != std::string::npos)
        return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

template <std::size_t N>
bool putOptionalText(char (&field)[N], std::uint8_t& present, const std::optional<std::string>& text) {
    if (!text)
        return true;
    present = 1;
    return putText(field, *text);
}

template <std::size_t N> bool putTextIfPresent(char (&field)[N], const std::optional<std::string>& text) {
    return !text || putText(field, *text);
}

std::optional<std::string> textIfNotEmpty(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<double> floatIf(std::uint8_t present, float value) {
    if (!present)
        return std::nullopt;
    return static_cast<double>(value);
}

void putFloat(const std::optional<double>& value, float& field, std::uint8_t& present) {
    if (!value)
        return;
    field = static_cast<float>(*value);
    present = 1;
}

std::string pairText(const zorvmxf_u32_pair_t& pair) {
    return rationalToString(zorvmxf_rational{static_cast<std::int32_t>(pair.num), pair.den});
}

zorvmxf_u32_pair_t pairOf(const std::string& text) {
    const zorvmxf_rational r = stringToZorvmxfRational(text);
    return {static_cast<std::uint32_t>(r.num), r.den};
}

// Big-endian IEEE floats of the video-parameter record.
double beFloat(const std::uint8_t (&bytes)[4]) {
    const std::uint32_t bits = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                               (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    return static_cast<double>(std::bit_cast<float>(bits));
}

void putBeFloat(std::uint8_t (&bytes)[4], double value) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    bytes[0] = static_cast<std::uint8_t>(bits >> 24);
    bytes[1] = static_cast<std::uint8_t>(bits >> 16);
    bytes[2] = static_cast<std::uint8_t>(bits >> 8);
    bytes[3] = static_cast<std::uint8_t>(bits);
}

// The library keeps a serial number as a 32-bit integer. Only a plain decimal that fits goes that way;
// any other text (letters, leading zeros, too many digits) would come back changed.
std::optional<std::uint32_t> plainSerialNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The library reads any integer text into its 32-bit field ("0042" as 42, longer numbers cut). A
// serial-number text that the number would not give back unchanged is taken from the payload as is.
std::string serialNumberText(std::string_view payload, std::uint32_t number) {
    std::string text = std::to_string(number);
    try {
        const auto json = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false, false);
        const auto it = json.is_object() ? json.find("cameraSerialNumber") : json.end();
        if (it != json.end() && it->is_string())
            text = it->get<std::string>();
    } catch (const std::exception&) {
        // the library's number stands
    }
    return text;
}

// Library codes and model values of the ancillary device type, paired by name.
constexpr std::array<Optic::AncillaryDeviceType, 5> kAncTypeByCode{
    Optic::AncillaryDeviceType::NdInternal, Optic::AncillaryDeviceType::NdSlotInSingle,
    Optic::AncillaryDeviceType::SlotInSingle, Optic::AncillaryDeviceType::LensRearElement,
    Optic::AncillaryDeviceType::LensFrontElement};
constexpr std::array<Optic::Unit, 8> kUnitByCode{Optic::Unit::None,   Optic::Unit::Bit,   Optic::Unit::Hertz,
                                                 Optic::Unit::Kelvin, Optic::Unit::Meter, Optic::Unit::Radian,
                                                 Optic::Unit::Second, Optic::Unit::Volt};

template <typename E, std::size_t N>
std::optional<std::uint32_t> codeOf(const std::array<E, N>& table, E value) {
    const auto it = std::find(table.begin(), table.end(), value);
    if (it == table.end())
        return std::nullopt;
    return static_cast<std::uint32_t>(it - table.begin());
}

// The record writers' common steps: fill the library record (false: a value the record cannot hold),
// let the library write it into a zeroed buffer, fall back to the JSON mapping when it cannot.
template <typename Model, typename Fill, typename Write>
std::string writeRecord(const Model& model, std::size_t bufferSize, std::string_view function,
                        std::string_view failure, Fill fill, Write write) {
    std::string text;
    int result = ZORVMXF_ERR_NO_SPACE;
    if (fill()) {
        text.assign(bufferSize, '\0');
        result = write(text.data(), text.size());
        text.resize(strnlen(text.data(), text.size()));
        if (result >= 0 && !text.empty())
            return text;
    }
    if (!tryCreateJson(model, function, result, text))
        QORLIB_THROW(ErrorCode::JSON_ERROR, failure);
    return text;
}

// The readers' common steps: the library first; a result other than 0 sends the payload to the JSON
// fallback. With `guarded`, a value the model refuses is logged and the set recorded as failed.
template <typename Model, typename Read, typename Map>
void readRecord(std::string_view payload, std::optional<Model>& target, FailedSets& failed,
                const char* setName, std::string_view function, bool guarded, Read read, Map map) {
    const int result = read();
    if (result != 0) {
        if (!tryParseJson(payload, function, result, target))
            failed.emplace_back(setName, std::string(payload));
        return;
    }
    target.emplace();
    if (!guarded) {
        map(*target);
        return;
    }
    try {
        map(*target);
    } catch (const std::exception& e) {
        QORLIB_LOG(LogLevel::Warning, "Failed to parse " << setName << ": " << e.what());
        failed.emplace_back(setName, std::string(payload));
    }
}

void toUtf16Field(const std::string& text, zorvmxf_utf16_string_t& field) {
    const int result = zorvmxf_metadata_convert_cstr_to_utf16(text.c_str(), &field);
    if (result != 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error calling zorvmxf_metadata_convert_cstr_to_utf16(): "
                                                   << result << "(" << zorvmxf_strerror(result) << ")");
}

} // namespace

void Mxf::DescriptiveMetadataDeleter::operator()(zorvmxf_descriptive_metadata_t* list) const {
    if (!list)
        return;
    for (zorvmxf_dm_set_t& set : list->sets)
        delete[] set.payload;
    delete list;
}

zorvmxf_dm_set_t createDescriptiveMetadataSet(const std::string& name, const std::string& schemaUri,
                                              const std::string& payload) {
    auto set = zeroed<zorvmxf_dm_set_t>();
    toUtf16Field("application/json", set.media_type);
    toUtf16Field(name, set.name);
    toUtf16Field(schemaUri, set.schema_uri);
    set.schema_uri_present = 1;
    auto* bytes = new std::uint8_t[payload.size()];
    std::memcpy(bytes, payload.data(), payload.size());
    set.payload = bytes;
    set.payload_length = static_cast<std::uint32_t>(payload.size());
    return set;
}

// ---------------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------------

void DescriptiveMxfConverter::toCameraDevice(std::string_view payload,
                                             std::optional<Camera::CameraDevice>& target,
                                             FailedSets& failed) {
    auto record = zeroed<zorvmxf_camera_device_info_t>();
    readRecord(
        payload, target, failed, JsonSchemaLookup::cameraDeviceName(),
        "zorvmxf_metadata_convert_dev_info_from_json()", false,
        [&] { return zorvmxf_metadata_convert_dev_info_from_json(&record, payload.data(), payload.size()); },
        [&](Camera::CameraDevice& d) {
            d.cameraModel = fieldText(record.camera_model);
            d.cameraSerialNumber = serialNumberText(payload, record.camera_serial_number);
            d.cameraSoftwarePackageName = textIfNotEmpty(fieldText(record.camera_software_package_name));
        });
}

void DescriptiveMxfConverter::toAncillaryDevice(std::string_view payload,
                                                std::optional<Optic::AncillaryDevice>& target,
                                                FailedSets& failed) {
    auto record = zeroed<zorvmxf_ancillary_device_t>();
    readRecord(
        payload, target, failed, JsonSchemaLookup::ancillaryDeviceName(),
        "zorvmxf_metadata_convert_ancillary_device_from_json()", false,
        [&] {
            return zorvmxf_metadata_convert_ancillary_device_from_json(&record, payload.data(),
                                                                       payload.size());
        },
        [&](Optic::AncillaryDevice& d) {
            d.ancDeviceID = fieldText(record.device_id);
            if (record.serial_number_valid)
                d.ancDeviceSerialNumber = fieldText(record.serial_number);
            if (record.name_valid)
                d.ancDeviceName = fieldText(record.name);
            if (record.display_name_valid)
                d.ancDeviceDisplayName = fieldText(record.display_name);
            if (record.description_valid)
                d.ancDeviceDescription = fieldText(record.description);
            if (record.manufacturer_valid)
                d.ancDeviceManufacturer = fieldText(record.manufacturer);
            d.ancDeviceFilterDensity = floatIf(record.filter_density_valid, record.filter_density);
            d.ancDeviceDiopterValue = floatIf(record.diopter_value_valid, record.diopter_value);
            if (record.ancillary_type >= kAncTypeByCode.size())
                QORLIB_THROW(
                    ErrorCode::INVALID_VALUE,
                    "Unable to convert to ancillary device - unknown value for ancillary device type.");
            d.ancDeviceType = kAncTypeByCode[record.ancillary_type];
            const std::size_t typeCount = std::min<std::size_t>(record.value_types.count, kMaxValueTypes);
            if (typeCount == 0)
                return;
            d.ancDeviceValueType.emplace();
            for (std::size_t i = 0; i < typeCount; ++i) {
                const zorvmxf_anc_value_type_t& entry = record.value_types.types[i];
                Optic::AncillaryDeviceDynamicValueType type;
                type.index = entry.index;
                type.name = fieldText(entry.name);
                type.maxValue = floatIf(entry.max_value_present, entry.max_value);
                type.minValue = floatIf(entry.min_value_present, entry.min_value);
                if (entry.ratio_present)
                    type.ratio = pairText(entry.ratio);
                if (entry.unit >= kUnitByCode.size())
                    QORLIB_THROW(ErrorCode::INVALID_VALUE,
                                 "Unable to convert to ancillary device - unknown value for unit.");
                type.unit = kUnitByCode[entry.unit];
                const std::size_t valueCount =
                    std::min<std::size_t>(entry.distinguished_count, kMaxDistinguished);
                if (valueCount != 0) {
                    type.distinguishedValue.emplace();
                    for (std::size_t k = 0; k < valueCount; ++k)
                        type.distinguishedValue->push_back(
                            {fieldText(entry.distinguished[k].signal),
                             static_cast<double>(entry.distinguished[k].value)});
                }
                d.ancDeviceValueType->push_back(std::move(type));
            }
        });
}

void DescriptiveMxfConverter::toLensDevice(std::string_view payload, std::optional<Optic::LensDevice>& target,
                                           FailedSets& failed) {
    auto record = zeroed<zorvmxf_lens_data_t>();
    readRecord(
        payload, target, failed, JsonSchemaLookup::lensDeviceName(),
        "zorvmxf_metadata_convert_lensdata_from_json()", true,
        [&] { return zorvmxf_metadata_convert_lensdata_from_json(&record, payload.data(), payload.size()); },
        [&](Optic::LensDevice& d) {
            const auto limits = [](std::uint8_t present, const zorvmxf_i32_range_t& r) {
                return present ? std::optional<Optic::LensLimits>({r.max, r.min}) : std::nullopt;
            };
            if (record.lens_model_valid)
                d.lensModel = fieldText(record.lens_model);
            if (record.lens_serial_number_valid)
                d.lensSerialNumber = fieldText(record.lens_serial_number);
            if (record.lens_squeeze_factor_valid)
                d.lensSqueezeFactor = pairText(record.lens_squeeze_factor);
            d.lensLimitsFocusMetric = limits(record.focus_limits_metric_valid, record.focus_limits_metric);
            d.lensLimitsFocusImperial =
                limits(record.focus_limits_imperial_valid, record.focus_limits_imperial);
            d.lensLimitsIris = limits(record.iris_limits_valid, record.iris_limits);
            if (record.zoom_limits_valid)
                d.lensLimitsZoom = Optic::LensLimits{record.zoom_limits.max, record.zoom_limits.min};
            d.lensScaleRawEncoderLimitsFocus =
                limits(record.scale_raw_encoder_limits_focus_valid, record.scale_raw_encoder_limits_focus);
            d.lensScaleRawEncoderLimitsIris =
                limits(record.scale_raw_encoder_limits_iris_valid, record.scale_raw_encoder_limits_iris);
            d.lensScaleRawEncoderLimitsFL = limits(record.scale_raw_encoder_limits_focal_length_valid,
                                                   record.scale_raw_encoder_limits_focal_length);
            d.lensMotorRawEncoderLimitsFocus =
                limits(record.motor_raw_encoder_limits_focus_valid, record.motor_raw_encoder_limits_focus);
            d.lensMotorRawEncoderLimitsIris =
                limits(record.motor_raw_encoder_limits_iris_valid, record.motor_raw_encoder_limits_iris);
            d.lensMotorRawEncoderLimitsFL = limits(record.motor_raw_encoder_limits_focal_length_valid,
                                                   record.motor_raw_encoder_limits_focal_length);
            d.circleOfConfusion = floatIf(record.circle_of_confusion_valid, record.circle_of_confusion);
            d.shimThickness = floatIf(record.shim_thickness_valid, record.shim_thickness);
            // Last: a source text the model does not know ends the mapping here.
            if (record.scale_raw_encoder_source_valid)
                d.lensScaleRawEncoderSource =
                    toLensScaleRawEncoderSourceEnum(fieldText(record.scale_raw_encoder_source));
        });
}

void DescriptiveMxfConverter::toLensConverter(std::string_view payload,
                                              std::optional<Optic::LensConverter>& target,
                                              FailedSets& failed) {
    auto record = zeroed<zorvmxf_lens_converter_t>();
    readRecord(
        payload, target, failed, JsonSchemaLookup::lensConverterName(),
        "zorvmxf_metadata_convert_lensconverter_from_json()", false,
        [&] {
            return zorvmxf_metadata_convert_lensconverter_from_json(&record, payload.data(), payload.size());
        },
        [&](Optic::LensConverter& c) {
            c.converterModel = fieldText(record.model);
            c.converterSerialNumber = fieldText(record.serial_number);
            c.converterFocalLenMultiplier = record.focal_length_multiplier / 1000.0;
            c.converterLightLossFactor = record.light_loss_factor / 1000.0;
            c.converterPhysicalLength = static_cast<std::uint32_t>(record.physical_length);
        });
}

void DescriptiveMxfConverter::toRecordingMedium(std::string_view payload,
                                                std::optional<Recording::Medium>& target,
                                                FailedSets& failed) {
    auto record = zeroed<zorvmxf_rec_medium_t>();
    readRecord(
        payload, target, failed, JsonSchemaLookup::recordingMediumName(),
        "zorvmxf_metadata_convert_rec_medium_from_json()", false,
        [&] {
            return zorvmxf_metadata_convert_rec_medium_from_json(&record, payload.data(), payload.size());
        },
        [&](Recording::Medium& m) {
            m.mediumType = fieldText(record.medium_type);
            m.mediumManufacturer = textIfNotEmpty(fieldText(record.manufacturer));
            m.mediumModelName = textIfNotEmpty(fieldText(record.model_name));
            m.mediumSerialNumber = textIfNotEmpty(fieldText(record.serial_number));
            m.mediumFirmwareVersion = textIfNotEmpty(fieldText(record.firmware_version));
            if (record.capacity != 0)
                m.mediumCapacity = static_cast<std::uint32_t>(record.capacity);
        });
}

void DescriptiveMxfConverter::toSlateInfo(std::string_view payload, std::optional<Clip::SlateInfo>& target,
                                          FailedSets& failed) {
    auto record = zeroed<zorvmxf_rec_slate_t>();
    readRecord(
        payload, target, failed, JsonSchemaLookup::slateInfoName(),
        "zorvmxf_metadata_convert_rec_slate_from_json()", false,
        [&] { return zorvmxf_metadata_convert_rec_slate_from_json(&record, payload.data(), payload.size()); },
        [&](Clip::SlateInfo& s) {
            s.cameraIndex = fieldText(record.camera_index);
            s.clipName = fieldText(record.clip_name);
            s.cinematographer = textIfNotEmpty(fieldText(record.cinematographer));
            s.director = textIfNotEmpty(fieldText(record.director));
            s.episode = textIfNotEmpty(fieldText(record.episode));
            s.location = textIfNotEmpty(fieldText(record.location));
            s.production = textIfNotEmpty(fieldText(record.production));
            s.productionCompany = textIfNotEmpty(fieldText(record.production_company));
            s.reelName = textIfNotEmpty(fieldText(record.reel_name));
            s.scene = textIfNotEmpty(fieldText(record.scene));
            s.season = textIfNotEmpty(fieldText(record.season));
            s.take = textIfNotEmpty(fieldText(record.take));
            s.circleTake = record.circle_take != 0;
            s.clipNumber = static_cast<std::uint32_t>(record.clip_number);
            s.reelNumber = static_cast<std::uint32_t>(record.reel_number);
            s.shootingDay = static_cast<std::uint32_t>(record.shooting_day);
            std::string first = fieldText(record.user_info[0]);
            std::string second = fieldText(record.user_info[1]);
            if (!first.empty() || !second.empty())
                s.userInfo = std::vector<Clip::UserInfo>{{"com.zorv.metadata.UserInfo1", std::move(first)},
                                                         {"com.zorv.metadata.UserInfo2", std::move(second)}};
        });
}

void DescriptiveMxfConverter::toFrameLine(std::string_view payload,
                                          std::optional<Monitoring::FrameLine>& target, FailedSets& failed) {
    char fileName[kFrameLineNameBuffer] = {};
    std::array<zorvmxf_frameline_rect_t, kFrameLineRects> rects{};
    std::array<zorvmxf_frameline_rect_t*, kFrameLineRects> pointers{&rects[0], &rects[1], &rects[2]};
    std::uint32_t count = 0;
    readRecord(
        payload, target, failed, JsonSchemaLookup::frameLineName(),
        "zorvmxf_metadata_convert_frameline_from_json()", true,
        [&] {
            return zorvmxf_metadata_convert_frameline_from_json(fileName, sizeof fileName, pointers.data(),
                                                                kFrameLineRects, &count, payload.data(),
                                                                payload.size());
        },
        [&](Monitoring::FrameLine& f) {
            f.framelineFilename = fieldText(fileName);
            for (std::size_t i = 0; i < std::min<std::size_t>(count, kFrameLineRects); ++i) {
                const zorvmxf_frameline_rect_t& r = rects[i];
                Monitoring::FrameLineRectangle rect;
                rect.framelineRectName = textIfNotEmpty(fieldText(r.name));
                rect.framelineRectUsage = toFramelineRectUsageEnum(r.usage);
                rect.left = r.left;
                rect.top = r.top;
                rect.width = r.width;
                rect.height = r.height;
                f.framelineRect.push_back(std::move(rect));
            }
        });
}

void DescriptiveMxfConverter::toCustom3DLutDesignData(
    std::string_view payload, std::optional<Processing::Custom3DLutDesignData>& target, FailedSets& failed) {
    auto record = zeroed<zorvmxf_lut_design_data_t>();
    // The library allocates the design value when it reads; released on every path.
    struct Release {
        zorvmxf_lut_design_data_t& r;
        ~Release() { zorvmxf_metadata_convert_lut_design_data_from_json_free(&r); }
    } release{record};
    const auto counted = [](std::uint32_t length, const char(&field)[128]) {
        return std::string(field, std::min<std::size_t>(length, sizeof field));
    };
    readRecord(
        payload, target, failed, JsonSchemaLookup::custom3DLutDesignDataName(),
        "zorvmxf_metadata_convert_lut_design_data_from_json()", true,
        [&] {
            const int result =
                zorvmxf_metadata_convert_lut_design_data_from_json(&record, payload.data(), payload.size());
            if (result != 0)
                zorvmxf_metadata_convert_lut_design_data_from_json_free(&record);
            return result;
        },
        [&](Processing::Custom3DLutDesignData& d) {
            d.lut3DDesignKey = counted(record.design_key_length, record.design_key);
            d.lut3DID = counted(record.lut_identifier_length, record.lut_identifier);
            if (record.file_name_length != 0)
                d.lut3DFilename = counted(record.file_name_length, record.file_name);
            if (record.design_value && record.design_value_length != 0)
                d.lut3DDesignValue.assign(record.design_value,
                                          record.design_value + record.design_value_length);
            if (record.cdl_applied_present)
                d.lut3DCDLApplied = record.cdl_applied != 0;
            d.lut3DDrtType = toDrtTypeEnum(record.drt_type);
        });
}

void DescriptiveMxfConverter::toZorvVideoParametersGen2(
    std::string_view payload, std::optional<Processing::ZorvVideoParametersGen2>& target,
    FailedSets& failed) {
    auto record = zeroed<zorvmxf_look_video_param_t>();
    readRecord(
        payload, target, failed, JsonSchemaLookup::zorvVideoParamGen2Name(),
        "zorvmxf_metadata_convert_look_video_param_from_json()", false,
        [&] {
            return zorvmxf_metadata_convert_look_video_param_from_json(&record, payload.data(),
                                                                       payload.size());
        },
        [&](Processing::ZorvVideoParametersGen2& v) {
            const auto rgb = [](const std::uint8_t(&values)[3][4]) {
                return Processing::Rgb{beFloat(values[0]), beFloat(values[1]), beFloat(values[2])};
            };
            v.knee = beFloat(record.knee);
            v.blackGamma = beFloat(record.black_gamma);
            v.gamma = beFloat(record.gamma);
            v.saturation = beFloat(record.saturation);
            v.saturationByHue.red = beFloat(record.saturation_by_hue[0]);
            v.saturationByHue.yellow = beFloat(record.saturation_by_hue[1]);
            v.saturationByHue.green = beFloat(record.saturation_by_hue[2]);
            v.saturationByHue.cyan = beFloat(record.saturation_by_hue[3]);
            v.saturationByHue.blue = beFloat(record.saturation_by_hue[4]);
            v.saturationByHue.magenta = beFloat(record.saturation_by_hue[5]);
            v.videoSlope = rgb(record.video_slope);
            v.videoGamma = rgb(record.video_gamma);
            v.videoPedestal = rgb(record.video_pedestal);
        });
}

void DescriptiveMxfConverter::appendDescriptiveMetadata(const zorvmxf_descriptive_metadata_t& list,
                                                        StaticMetadata& metadata) {
    DescriptiveMetadata& sets = metadata.descriptiveMetadataSets;
    FailedSets& failed = sets.failedJsonStrings;
    const std::size_t count = std::min<std::size_t>(list.count, kListCapacity);
    for (std::size_t i = 0; i < count; ++i) {
        const zorvmxf_dm_set_t& slot = list.sets[i];
        if (utf16ToString(slot.media_type) != "application/json")
            continue;
        const std::string payload =
            slot.payload ? std::string(reinterpret_cast<const char*>(slot.payload), slot.payload_length)
                         : std::string();
        const std::string name = utf16ToString(slot.name);
        if (name == JsonSchemaLookup::cameraDeviceName()) {
            toCameraDevice(payload, sets.cameraDevice, failed);
        } else if (name == JsonSchemaLookup::ancillaryDeviceName()) {
            std::optional<Optic::AncillaryDevice> device;
            toAncillaryDevice(payload, device, failed);
            if (device)
                sets.ancillaryDevice.push_back(*device);
        } else if (name == JsonSchemaLookup::lensDeviceName() || name == "Lens Data") {
            toLensDevice(payload, sets.lensDevice, failed);
        } else if (name == JsonSchemaLookup::lensConverterName()) {
            toLensConverter(payload, sets.lensConverter, failed);
        } else if (name == JsonSchemaLookup::recordingMediumName()) {
            toRecordingMedium(payload, sets.recordingMedium, failed);
        } else if (name == JsonSchemaLookup::slateInfoName()) {
            toSlateInfo(payload, sets.slateInfo, failed);
        } else if (name == JsonSchemaLookup::frameLineName()) {
            toFrameLine(payload, sets.frameline, failed);
        } else if (name == JsonSchemaLookup::custom3DLutDesignDataName()) {
            std::optional<Processing::Custom3DLutDesignData> design;
            toCustom3DLutDesignData(payload, design, failed);
            if (design)
                lutDesignsToFill(metadata).emplace_back().lut3DDesignCustom = std::move(design);
        } else if (name == JsonSchemaLookup::zorvVideoParamGen2Name()) {
            std::optional<Processing::ZorvVideoParametersGen2> parameters;
            toZorvVideoParametersGen2(payload, parameters, failed);
            if (parameters)
                lutDesignsToFill(metadata).emplace_back().lut3DDesignZORVVideoParamsV2 =
                    std::move(parameters);
        }
    }
}

StaticMetadata DescriptiveMxfConverter::toDescriptiveMetadata(const zorvmxf_descriptive_metadata_t& list) {
    StaticMetadata metadata{};
    appendDescriptiveMetadata(list, metadata);
    return metadata;
}

// ---------------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------------

std::string DescriptiveMxfConverter::toCameraDeviceJsonString(const Camera::CameraDevice& d) {
    auto record = zeroed<zorvmxf_camera_device_info_t>();
    return writeRecord(
        d, kSmallBuffer, "zorvmxf_metadata_convert_dev_info_to_json()",
        "Failed to create JSON string for Camera Device",
        [&] {
            const auto serial = plainSerialNumber(d.cameraSerialNumber);
            record.camera_serial_number = serial.value_or(0);
            return serial && putText(record.camera_model, d.cameraModel) &&
                   putTextIfPresent(record.camera_software_package_name, d.cameraSoftwarePackageName);
        },
        [&](char* buffer, std::size_t size) {
            return zorvmxf_metadata_convert_dev_info_to_json(&record, buffer, size);
        });
}

std::string DescriptiveMxfConverter::toAncillaryDeviceJsonString(const Optic::AncillaryDevice& d) {
    auto record = zeroed<zorvmxf_ancillary_device_t>();
    const auto typeCode = codeOf(kAncTypeByCode, d.ancDeviceType);
    if (!typeCode)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Unable to convert to ancillary device JSON - unknown value for ancillary device type.");
    return writeRecord(
        d, kAncillaryBuffer, "zorvmxf_metadata_convert_ancillary_device_to_json()",
        "Failed to create JSON string for Ancillary Device",
        [&] {
            bool fits =
                putText(record.device_id, d.ancDeviceID) &&
                putOptionalText(record.serial_number, record.serial_number_valid, d.ancDeviceSerialNumber) &&
                putOptionalText(record.name, record.name_valid, d.ancDeviceName) &&
                putOptionalText(record.display_name, record.display_name_valid, d.ancDeviceDisplayName) &&
                putOptionalText(record.description, record.description_valid, d.ancDeviceDescription) &&
                putOptionalText(record.manufacturer, record.manufacturer_valid, d.ancDeviceManufacturer);
            putFloat(d.ancDeviceFilterDensity, record.filter_density, record.filter_density_valid);
            putFloat(d.ancDeviceDiopterValue, record.diopter_value, record.diopter_value_valid);
            record.ancillary_type = *typeCode;
            if (!d.ancDeviceValueType)
                return fits;
            // More value types or distinguished values than the record holds go through the fallback.
            if (d.ancDeviceValueType->size() > kMaxValueTypes)
                return false;
            std::size_t i = 0;
            for (const auto& type : *d.ancDeviceValueType) {
                zorvmxf_anc_value_type_t& entry = record.value_types.types[i++];
                entry.index = type.index;
                fits = putText(entry.name, type.name) && fits;
                putFloat(type.maxValue, entry.max_value, entry.max_value_present);
                putFloat(type.minValue, entry.min_value, entry.min_value_present);
                if (type.ratio) {
                    entry.ratio = pairOf(*type.ratio);
                    entry.ratio_present = 1;
                }
                const auto unit = codeOf(kUnitByCode, type.unit);
                if (!unit)
                    QORLIB_THROW(ErrorCode::INVALID_VALUE,
                                 "Unable to convert to ancillary device JSON - unknown value for unit.");
                entry.unit = *unit;
                if (type.distinguishedValue) {
                    if (type.distinguishedValue->size() > kMaxDistinguished)
                        return false;
                    std::size_t k = 0;
                    for (const auto& value : *type.distinguishedValue) {
                        fits = putText(entry.distinguished[k].signal, value.signal) && fits;
                        entry.distinguished[k++].value = static_cast<float>(value.value);
                    }
                    entry.distinguished_count = static_cast<std::uint16_t>(k);
                }
            }
            record.value_types.count = static_cast<std::uint16_t>(i);
            return fits;
        },
        [&](char* buffer, std::size_t size) {
            return zorvmxf_metadata_convert_ancillary_device_to_json(&record, buffer, size);
        });
}

std::string DescriptiveMxfConverter::toLensDeviceJsonString(const Optic::LensDevice& d) {
    auto record = zeroed<zorvmxf_lens_data_t>();
    return writeRecord(
        d, kSmallBuffer, "zorvmxf_metadata_convert_lensdata_to_json()",
        "Failed to create JSON string for Lens Device",
        [&] {
            const auto limits = [](const std::optional<Optic::LensLimits>& value, zorvmxf_i32_range_t& range,
                                   std::uint8_t& present) {
                if (!value)
                    return;
                range.min = static_cast<std::int32_t>(value->min);
                range.max = static_cast<std::int32_t>(value->max);
                present = 1;
            };
            bool fits = putOptionalText(record.lens_model, record.lens_model_valid, d.lensModel) &&
                        putOptionalText(record.lens_serial_number, record.lens_serial_number_valid,
                                        d.lensSerialNumber);
            if (d.lensSqueezeFactor) {
                record.lens_squeeze_factor = pairOf(*d.lensSqueezeFactor);
                record.lens_squeeze_factor_valid = 1;
            }
            limits(d.lensLimitsFocusMetric, record.focus_limits_metric, record.focus_limits_metric_valid);
            limits(d.lensLimitsFocusImperial, record.focus_limits_imperial,
                   record.focus_limits_imperial_valid);
            limits(d.lensLimitsIris, record.iris_limits, record.iris_limits_valid);
            if (d.lensLimitsZoom) {
                record.zoom_limits.min = static_cast<std::uint32_t>(d.lensLimitsZoom->min);
                record.zoom_limits.max = static_cast<std::uint32_t>(d.lensLimitsZoom->max);
                record.zoom_limits_valid = 1;
            }
            if (d.lensScaleRawEncoderSource) {
                fits = putText(record.scale_raw_encoder_source,
                               std::string(toLensScaleRawEncoderSourceValue(*d.lensScaleRawEncoderSource))) &&
                       fits;
                record.scale_raw_encoder_source_valid = 1;
            }
            limits(d.lensScaleRawEncoderLimitsFocus, record.scale_raw_encoder_limits_focus,
                   record.scale_raw_encoder_limits_focus_valid);
            limits(d.lensScaleRawEncoderLimitsIris, record.scale_raw_encoder_limits_iris,
                   record.scale_raw_encoder_limits_iris_valid);
            limits(d.lensScaleRawEncoderLimitsFL, record.scale_raw_encoder_limits_focal_length,
                   record.scale_raw_encoder_limits_focal_length_valid);
            limits(d.lensMotorRawEncoderLimitsFocus, record.motor_raw_encoder_limits_focus,
                   record.motor_raw_encoder_limits_focus_valid);
            limits(d.lensMotorRawEncoderLimitsIris, record.motor_raw_encoder_limits_iris,
                   record.motor_raw_encoder_limits_iris_valid);
            limits(d.lensMotorRawEncoderLimitsFL, record.motor_raw_encoder_limits_focal_length,
                   record.motor_raw_encoder_limits_focal_length_valid);
            putFloat(d.circleOfConfusion, record.circle_of_confusion, record.circle_of_confusion_valid);
            putFloat(d.shimThickness, record.shim_thickness, record.shim_thickness_valid);
            return fits;
        },
        [&](char* buffer, std::size_t size) {
            return zorvmxf_metadata_convert_lensdata_to_json(&record, buffer, size);
        });
}

std::string DescriptiveMxfConverter::toLensConverterJsonString(const Optic::LensConverter& c) {
    auto record = zeroed<zorvmxf_lens_converter_t>();
    return writeRecord(
        c, kSmallBuffer, "zorvmxf_metadata_convert_lensconverter_to_json()",
        "Failed to create JSON string for Lens Converter",
        [&] {
            // The record holds thousandths in 32 bits. A value it cannot hold (negative, huge, from a
            // metadata document anyone can edit) goes to the JSON form, which keeps it; converting it to an
            // integer unchecked would be undefined.
            const auto thousandths = [](double value, std::uint32_t& field) {
                const double scaled = std::trunc(value * 1000.0);
                if (!(scaled >= 0.0 &&
                      scaled <= static_cast<double>(std::numeric_limits<std::uint32_t>::max())))
                    return false;
                field = static_cast<std::uint32_t>(scaled);
                return true;
            };
            record.physical_length = static_cast<std::int32_t>(c.converterPhysicalLength);
            return thousandths(c.converterFocalLenMultiplier, record.focal_length_multiplier) &&
                   thousandths(c.converterLightLossFactor, record.light_loss_factor) &&
                   putText(record.model, c.converterModel) &&
                   putText(record.serial_number, c.converterSerialNumber);
        },
        [&](char* buffer, std::size_t size) {
            return zorvmxf_metadata_convert_lensconverter_to_json(&record, buffer, size);
        });
}

std::string DescriptiveMxfConverter::toRecordingMediumJsonString(const Recording::Medium& m) {
    auto record = zeroed<zorvmxf_rec_medium_t>();
    return writeRecord(
        m, kSmallBuffer, "zorvmxf_metadata_convert_rec_medium_to_json()",
        "Failed to create JSON string for Recording Medium",
        [&] {
            record.capacity = static_cast<std::int32_t>(m.mediumCapacity.value_or(0));
            return putText(record.medium_type, m.mediumType) &&
                   putTextIfPresent(record.manufacturer, m.mediumManufacturer) &&
                   putTextIfPresent(record.model_name, m.mediumModelName) &&
                   putTextIfPresent(record.serial_number, m.mediumSerialNumber) &&
                   putTextIfPresent(record.firmware_version, m.mediumFirmwareVersion);
        },
        [&](char* buffer, std::size_t size) {
            return zorvmxf_metadata_convert_rec_medium_to_json(&record, buffer, size);
        });
}

std::string DescriptiveMxfConverter::toSlateInfoJsonString(const Clip::SlateInfo& s) {
    auto record = zeroed<zorvmxf_rec_slate_t>();
    return writeRecord(
        s, kSmallBuffer, "zorvmxf_metadata_convert_rec_slate_to_json()",
        "Failed to create JSON string for Slate Info",
        [&] {
            record.circle_take = s.circleTake.value_or(false) ? 1 : 0;
            record.clip_number = static_cast<std::int32_t>(s.clipNumber);
            record.reel_number = static_cast<std::int32_t>(s.reelNumber.value_or(0));
            record.shooting_day = static_cast<std::int32_t>(s.shootingDay.value_or(0));
            bool fits =
                putText(record.camera_index, s.cameraIndex) && putText(record.clip_name, s.clipName) &&
                putTextIfPresent(record.cinematographer, s.cinematographer) &&
                putTextIfPresent(record.director, s.director) &&
                putTextIfPresent(record.episode, s.episode) &&
                putTextIfPresent(record.location, s.location) &&
                putTextIfPresent(record.production, s.production) &&
                putTextIfPresent(record.production_company, s.productionCompany) &&
                putTextIfPresent(record.reel_name, s.reelName) && putTextIfPresent(record.scene, s.scene) &&
                putTextIfPresent(record.season, s.season) && putTextIfPresent(record.take, s.take);
            // The record holds the values of two entries under fixed keys; a missing entry stays empty.
            if (s.userInfo) {
                for (std::size_t i = 0; i < std::min<std::size_t>(s.userInfo->size(), 2); ++i)
                    fits = putText(record.user_info[i], (*s.userInfo)[i].value) && fits;
            }
            return fits;
        },
        [&](char* buffer, std::size_t size) {
            return zorvmxf_metadata_convert_rec_slate_to_json(&record, buffer, size);
        });
}

std::string DescriptiveMxfConverter::toFrameLineJsonString(const Monitoring::FrameLine& f) {
    if (f.framelineRect.size() > kFrameLineRects)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "More framelines than expected (" << f.framelineRect.size() << " instead of 3)");
    std::array<zorvmxf_frameline_rect_t, kFrameLineRects> rects{};
    std::array<const zorvmxf_frameline_rect_t*, kFrameLineRects> pointers{&rects[0], &rects[1], &rects[2]};
    return writeRecord(
        f, kSmallBuffer, "zorvmxf_metadata_convert_frameline_to_json()",
        "Failed to create JSON string for Frameline",
        [&] {
            bool fits = f.framelineFilename.find('\0') == std::string::npos;
            for (std::size_t i = 0; i < f.framelineRect.size(); ++i) {
                const Monitoring::FrameLineRectangle& rect = f.framelineRect[i];
                rects[i].usage = toFramelineRectUsageValue(rect.framelineRectUsage);
                fits = putTextIfPresent(rects[i].name, rect.framelineRectName) && fits;
                rects[i].left = static_cast<std::uint16_t>(rect.left);
                rects[i].top = static_cast<std::uint16_t>(rect.top);
                rects[i].width = static_cast<std::uint16_t>(rect.width);
                rects[i].height = static_cast<std::uint16_t>(rect.height);
            }
            return fits;
        },
        [&](char* buffer, std::size_t size) {
            return zorvmxf_metadata_convert_frameline_to_json(
                f.framelineFilename.c_str(), pointers.data(),
                static_cast<std::uint32_t>(f.framelineRect.size()), buffer, size);
        });
}

std::string
DescriptiveMxfConverter::toCustom3DLutDesignDataJsonString(const Processing::Custom3DLutDesignData& d) {
    auto record = zeroed<zorvmxf_lut_design_data_t>();
    return writeRecord(
        d, kLutDesignBuffer, "zorvmxf_metadata_convert_lut_design_data_to_json()",
        "Failed to create JSON string for Custom 3D LUT Design Data",
        [&] {
            // Counted texts of up to 128 bytes; a longer one goes through the fallback whole.
            const auto counted = [](const std::string& text, std::uint32_t& length, char(&field)[128]) {
                if (text.size() > sizeof field)
                    return false;
                std::memcpy(field, text.data(), text.size());
                length = static_cast<std::uint32_t>(text.size());
                return true;
            };
            bool fits = counted(d.lut3DDesignKey, record.design_key_length, record.design_key) &&
                        counted(d.lut3DID, record.lut_identifier_length, record.lut_identifier);
            if (d.lut3DFilename)
                fits = counted(*d.lut3DFilename, record.file_name_length, record.file_name) && fits;
            // The library only reads the design bytes; they are not copied.
            record.design_value = const_cast<std::uint8_t*>(d.lut3DDesignValue.data());
            record.design_value_length = static_cast<std::uint32_t>(d.lut3DDesignValue.size());
            record.drt_type = toDrtTypeValue(d.lut3DDrtType);
            if (d.lut3DCDLApplied) {
                record.cdl_applied = *d.lut3DCDLApplied ? 1 : 0;
                record.cdl_applied_present = 1;
            }
            return fits && d.lut3DDesignValue.size() <= std::numeric_limits<std::uint32_t>::max();
        },
        [&](char* buffer, std::size_t size) {
            return zorvmxf_metadata_convert_lut_design_data_to_json(&record, buffer, size);
        });
}

std::string
DescriptiveMxfConverter::toZorvVideoParametersGen2JsonString(const Processing::ZorvVideoParametersGen2& v) {
    auto record = zeroed<zorvmxf_look_video_param_t>();
    return writeRecord(
        v, kSmallBuffer, "zorvmxf_metadata_convert_look_video_param_to_json()",
        "Failed to create JSON string for ZORV Video Look Parameters V2",
        [&] {
            const auto rgb = [](std::uint8_t(&values)[3][4], const Processing::Rgb& value) {
                putBeFloat(values[0], value.r);
                putBeFloat(values[1], value.g);
                putBeFloat(values[2], value.b);
            };
            putBeFloat(record.knee, v.knee);
            putBeFloat(record.black_gamma, v.blackGamma);
            putBeFloat(record.gamma, v.gamma);
            putBeFloat(record.saturation, v.saturation);
            putBeFloat(record.saturation_by_hue[0], v.saturationByHue.red);
            putBeFloat(record.saturation_by_hue[1], v.saturationByHue.yellow);
            putBeFloat(record.saturation_by_hue[2], v.saturationByHue.green);
            putBeFloat(record.saturation_by_hue[3], v.saturationByHue.cyan);
            putBeFloat(record.saturation_by_hue[4], v.saturationByHue.blue);
            putBeFloat(record.saturation_by_hue[5], v.saturationByHue.magenta);
            rgb(record.video_slope, v.videoSlope);
            rgb(record.video_gamma, v.videoGamma);
            rgb(record.video_pedestal, v.videoPedestal);
            return true;
        },
        [&](char* buffer, std::size_t size) {
            return zorvmxf_metadata_convert_look_video_param_to_json(&record, buffer, size);
        });
}

DescriptiveMetadataList
DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(const StaticMetadata& metadata) {
    DescriptiveMetadataList list(new zorvmxf_descriptive_metadata_t{});
    const DescriptiveMetadata& sets = metadata.descriptiveMetadataSets;
    const auto add = [&](const char* name, const char* schema, const std::string& text) {
        if (list->count >= kListCapacity)
            QORLIB_THROW(ErrorCode::INVALID_VALUE,
                         "Too many descriptive metadata sets (more than " << kListCapacity << ")");
        list->sets[list->count] = createDescriptiveMetadataSet(name, schema, text);
        ++list->count;
    };
    if (sets.cameraDevice)
        add(JsonSchemaLookup::cameraDeviceName(), JsonSchemaLookup::cameraDeviceSchema(),
            toCameraDeviceJsonString(*sets.cameraDevice));
    if (sets.lensDevice)
        add(JsonSchemaLookup::lensDeviceName(), JsonSchemaLookup::lensDeviceSchema(),
            toLensDeviceJsonString(*sets.lensDevice));
    if (sets.lensConverter)
        add(JsonSchemaLookup::lensConverterName(), JsonSchemaLookup::lensConverterSchema(),
            toLensConverterJsonString(*sets.lensConverter));
    if (sets.recordingMedium)
        add(JsonSchemaLookup::recordingMediumName(), JsonSchemaLookup::recordingMediumSchema(),
            toRecordingMediumJsonString(*sets.recordingMedium));
    if (sets.slateInfo)
        add(JsonSchemaLookup::slateInfoName(), JsonSchemaLookup::slateInfoSchema(),
            toSlateInfoJsonString(*sets.slateInfo));
    if (sets.frameline)
        add(JsonSchemaLookup::frameLineName(), JsonSchemaLookup::frameLineSchema(),
            toFrameLineJsonString(*sets.frameline));
    for (const Processing::The3DLutDesign& design : orEmpty(metadata.color).lut3DDesign) {
        if (design.lut3DDesignZORVVideoParamsV2)
            add(JsonSchemaLookup::zorvVideoParamGen2Name(), JsonSchemaLookup::zorvVideoParamGen2Schema(),
                toZorvVideoParametersGen2JsonString(*design.lut3DDesignZORVVideoParamsV2));
        else if (design.lut3DDesignCustom)
            add(JsonSchemaLookup::custom3DLutDesignDataName(),
                JsonSchemaLookup::custom3DLutDesignDataSchema(),
                toCustom3DLutDesignDataJsonString(*design.lut3DDesignCustom));
    }
    for (const Optic::AncillaryDevice& device : sets.ancillaryDevice)
        add(JsonSchemaLookup::ancillaryDeviceName(), JsonSchemaLookup::ancillaryDeviceSchema(),
            toAncillaryDeviceJsonString(device));
    return list;
}

} // namespace QorLib
