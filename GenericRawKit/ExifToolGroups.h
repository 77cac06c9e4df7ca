// ExifTool's family-3 document groups in normalised keys: with -G3 every tag comes in as
// "Main:Model" or "Doc1:Model", normalised to "mainmodel" or "doc1model".
#pragma once

#include <cstddef>
#include <string_view>

namespace kb::ExifToolGroups {

// A normalised key split into its document group ("main", "doc1", "doc12") and the tag name
// behind it; `document` is empty when the key starts with no such group.
struct KeyParts {
    std::string_view document;
    std::string_view tag;
};
KeyParts split(std::string_view normalisedKey);

// ICC colour profiles name the device and maker that the profile was made for ("Hewlett-Packard",
// "sRGB"), never the camera. These tags count as profile fields in a document that also holds the
// profile header's signature tag; Sony's XML uses the same name DeviceManufacturer for the camera.
inline constexpr std::string_view kProfileSignatureTag = "profilefilesignature";
bool isProfileDeviceTag(std::string_view tag);

} // namespace kb::ExifToolGroups
