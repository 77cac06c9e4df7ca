// Names of the library's own properties, elements and keys beside the image SDK's names.
#pragma once

namespace QorLib::Sdk {

namespace QorKeys {
inline const char* pixelAspectRatio() noexcept {
    return "pixelAspectRatio";
}
} // namespace QorKeys

namespace QorElements {
inline const char* videoPictureTrackDescriptor() noexcept {
    return "videoPictureTrackDescriptor";
}
inline const char* videoFrameCaptureSet() noexcept {
    return "videoFrameCaptureSet";
}
} // namespace QorElements

namespace QorProperties {
inline const char* videoCodec() noexcept {
    return "videoCodec";
}
} // namespace QorProperties

} // namespace QorLib::Sdk
