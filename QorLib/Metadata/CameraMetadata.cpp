// JSON form of the extraction-document header and of the application facts; the empty camera sets of
// sources that always describe them, and the colour set that LUT designs need.
#include "Metadata/CameraMetadata.h"

#include "Json/JsonFieldIo.h"

namespace QorLib {

using namespace JsonFieldIo;

namespace {

template <typename T> void addEmpty(std::optional<T>& set) {
    if (!set)
        set.emplace();
}

} // namespace

void addEmptyCameraSets(StaticMetadata& metadata) {
    addEmpty(metadata.processing);
    addEmpty(metadata.color);
    addEmpty(metadata.texture);
    addEmpty(metadata.whiteBalance);
    addEmpty(metadata.sensorState);
    addEmpty(metadata.sensorDevice);
}

void addEmptyCaptureSets(DynamicMetadata& frame) {
    addEmpty(frame.filter);
    addEmpty(frame.whiteBalance);
    addEmpty(frame.sensorState);
}

std::vector<Processing::The3DLutDesign>& lutDesignsToFill(StaticMetadata& metadata) {
    addEmpty(metadata.color);
    return metadata.color->lut3DDesign;
}

void to_json(json& j, const Application& value) {
    j = json::object();
    writeOptional(j, "pixelFormat", value.pixelFormat);
    writeOptional(j, "cbeImageSize", value.cbeImageSize);
}

void from_json(const json& j, Application& value) {
    readOptional(j, "pixelFormat", value.pixelFormat);
    readOptional(j, "cbeImageSize", value.cbeImageSize);
}

} // namespace QorLib
