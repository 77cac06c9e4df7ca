// What MediaInfo's report says about a Sony or ZORV MXF clip.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kb {

// Carries the findings of one report as plain data: flags that start false, optionals that start
// absent, and the flattened report beside them. An absent optional differs from an empty text or a
// zero, so readers must test it before using the value.
struct SonyXOCNMediaInfoMetadata {
    bool isSonyMXF = false;
    bool isSonyXOCN = false;
    bool isZORVMXF = false;
    bool isZORVRAW = false;
    std::optional<std::string> cameraManufacturer;
    std::optional<std::string> cameraModel;
    std::optional<std::string> rawFormat;
    std::optional<std::string> codecVariant;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::string> clipName;
    std::optional<std::string> reel;
    std::optional<std::string> startTimecode;
    std::optional<double> frameRate;
    std::optional<double> duration;
    std::optional<std::string> gamma;
    std::optional<std::string> gamut;
    std::optional<std::string> colorScience;
    std::optional<std::string> iso;
    std::optional<std::string> exposureIndex;
    std::optional<std::string> whiteBalance;
    std::optional<std::string> shutter;
    std::optional<std::string> lens;
    // The whole report flattened: normalised path -> text.
    std::map<std::string, std::string> rawFields;

    // Compares rawFields too, so records with the same findings differ when one report field does.
    // A NaN in frameRate or duration makes a record unequal even to itself.
    bool operator==(const SonyXOCNMediaInfoMetadata&) const = default;
};

} // namespace kb
