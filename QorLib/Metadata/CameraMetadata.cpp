// JSON form of the extraction-document header and of the application facts.
#include "Metadata/CameraMetadata.h"

#include "Json/JsonFieldIo.h"

namespace QorLib {

using namespace JsonFieldIo;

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
