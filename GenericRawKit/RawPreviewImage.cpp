// Text values and JSON form of the kit's still answer.
#include "GenericRawKit/RawPreviewImage.h"

#include "GenericRawKit/RawRecordJson.h"

#include <QByteArray>

namespace kb {

using namespace recordjson;

std::string_view toText(RawPreviewImageFormat v) {
    return v == RawPreviewImageFormat::jpeg ? "jpeg" : "png";
}

std::optional<RawPreviewImageFormat> rawPreviewImageFormatFromText(std::string_view text) {
    if (text == "jpeg")
        return RawPreviewImageFormat::jpeg;
    if (text == "png")
        return RawPreviewImageFormat::png;
    return std::nullopt;
}

nlohmann::json RawPreviewImage::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    QByteArray raw(reinterpret_cast<const char*>(imageData.data()), static_cast<qsizetype>(imageData.size()));
    j["imageData"] = raw.toBase64().toStdString();
    j["imageFormat"] = std::string(toText(imageFormat));
    j["width"] = width;
    j["height"] = height;
    putOptional(j, "frameNumber", frameNumber);
    putOptional(j, "frameTime", frameTime);
    j["sourceLibrary"] = sourceLibrary;
    putOptional(j, "appliedGamma", appliedGamma);
    putOptional(j, "appliedGamut", appliedGamut);
    j["outputColorSpace"] = std::string(toText(outputColorSpace));
    j["warnings"] = warnings;
    return j;
}

RawPreviewImage RawPreviewImage::fromJson(const nlohmann::json& j) {
    requireObject(j, "RawPreviewImage");
    RawPreviewImage p;
    auto b64 = asText(required(j, "imageData"), "imageData");
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(b64),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw RawRecordDecodeError("imageData is not Base64 text");
    p.imageData.assign(decoded.decoded.begin(), decoded.decoded.end());
    auto format = rawPreviewImageFormatFromText(asText(required(j, "imageFormat"), "imageFormat"));
    if (!format)
        throw RawRecordDecodeError("unknown imageFormat");
    p.imageFormat = *format;
    p.width = asInt64(required(j, "width"), "width");
    p.height = asInt64(required(j, "height"), "height");
    p.frameNumber = optionalInt64(j, "frameNumber");
    p.frameTime = optionalDouble(j, "frameTime");
    p.sourceLibrary = asText(required(j, "sourceLibrary"), "sourceLibrary");
    p.appliedGamma = optionalText(j, "appliedGamma");
    p.appliedGamut = optionalText(j, "appliedGamut");
    auto space =
        rawPreviewOutputColorSpaceFromText(asText(required(j, "outputColorSpace"), "outputColorSpace"));
    if (!space)
        throw RawRecordDecodeError("unknown outputColorSpace");
    p.outputColorSpace = *space;
    p.warnings = textList(j, "warnings");
    return p;
}

} // namespace kb
