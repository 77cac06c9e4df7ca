// Shared one-shot tool runs of the format kits.
#include "GenericRawKit/KitToolRuns.h"

#include "GenericRawKit/RawProcessError.h"
#include "GenericRawKit/RawProcessRunner.h"

namespace kb::KitToolRuns {

namespace {

std::optional<RawMetadataFields> run(const KitToolFinder& findTool, std::string_view tool,
                                     const std::vector<std::string>& arguments) {
    const auto executable = findTool(tool);
    if (!executable)
        return std::nullopt;
    try {
        const auto result =
            RawProcessRunner::runResult(*executable, arguments, std::nullopt, toolTimeoutSeconds);
        return RawMetadataParser::normalizedJSONFields(result.stdoutText);
    } catch (const OperationCancelledError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<RawMetadataFields> exifToolFields(const KitToolFinder& findTool,
                                                const std::filesystem::path& file) {
    return run(findTool, "exiftool", {"-G3", "-j", RawProcessRunner::absolutePathArgument(file)});
}

std::optional<RawMetadataFields> ffprobeFields(const KitToolFinder& findTool,
                                               const std::filesystem::path& file) {
    return run(findTool, "ffprobe",
               {"-v", "quiet", "-read_intervals", "%+#1", "-show_format", "-show_streams", "-of", "json",
                RawProcessRunner::absolutePathArgument(file)});
}

std::optional<RawMetadataFields> mediaInfoFields(const KitToolFinder& findTool,
                                                 const std::filesystem::path& file) {
    return run(findTool, "mediainfo", {"--Output=JSON", RawProcessRunner::absolutePathArgument(file)});
}

void mergeMissing(RawMetadataFields& into, const RawMetadataFields& from) {
    for (const auto& [key, value] : from)
        into.emplace(key, value);
}

std::string searchText(const std::filesystem::path& file, const RawMetadataFields& fields) {
    std::string text = file.filename().string();
    for (const auto& [key, value] : fields) {
        text += ' ';
        text += value;
    }
    return text;
}

std::map<std::string, std::string> selectedPayload(const RawMetadataFields& fields,
                                                   std::span<const std::string_view> keys) {
    std::map<std::string, std::string> payload;
    for (std::string_view key : keys)
        if (auto v = RawMetadataParser::value(fields, {key}))
            payload[std::string(key)] = *v;
    if (payload.empty())
        return {fields.begin(), fields.end()};
    return payload;
}

} // namespace kb::KitToolRuns
