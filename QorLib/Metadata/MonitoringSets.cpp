// JSON form of the frame-line set.
#include "Metadata/MonitoringSets.h"

#include "Json/JsonFieldIo.h"

namespace QorLib::Monitoring {

using namespace JsonFieldIo;

void to_json(json& j, const FrameLineRectangle& value) {
    j = json::object();
    writeOptional(j, "framelineRectName", value.framelineRectName);
    j["framelineRectUsage"] = value.framelineRectUsage;
    j["height"] = value.height;
    j["left"] = value.left;
    j["top"] = value.top;
    j["width"] = value.width;
}

void from_json(const json& j, FrameLineRectangle& value) {
    readOptional(j, "framelineRectName", value.framelineRectName);
    readRequired(j, "framelineRectUsage", value.framelineRectUsage);
    readRequired(j, "height", value.height);
    readRequired(j, "left", value.left);
    readRequired(j, "top", value.top);
    readRequired(j, "width", value.width);
}

void to_json(json& j, const FrameLine& value) {
    j = json::object();
    j["framelineFilename"] = value.framelineFilename;
    j["framelineRect"] = json(value.framelineRect);
}

void from_json(const json& j, FrameLine& value) {
    readRequired(j, "framelineFilename", value.framelineFilename);
    readRequired(j, "framelineRect", value.framelineRect);
}

} // namespace QorLib::Monitoring
