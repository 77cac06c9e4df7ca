// JSON form of the extraction-document header and of the application facts.
#include "Metadata/CameraMetadata.h"

#include "Metadata/JsonFieldIo.h"

namespace QorLib {

using namespace JsonFieldIo;

namespace IoFormat {

void to_json(json& j, const ZorvJsonHeader& value) {
    j = json::object();
    j["fileCreationDate"] = value.fileCreationDate;
    j["jsonSchemaUri"] = value.jsonSchemaUri;
    j["mxfFileName"] = value.mxfFileName;
    j["osVersion"] = value.osVersion;
    j["software"] = value.software;
    j["softwareVersion"] = value.softwareVersion;
}

void from_json(const json& j, ZorvJsonHeader& value) {
    readRequired(j, "fileCreationDate", value.fileCreationDate);
    readRequired(j, "jsonSchemaUri", value.jsonSchemaUri);
    readRequired(j, "mxfFileName", value.mxfFileName);
    readRequired(j, "osVersion", value.osVersion);
    readRequired(j, "software", value.software);
    readRequired(j, "softwareVersion", value.softwareVersion);
}

} // namespace IoFormat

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
