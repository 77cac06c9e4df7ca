// Shared one-shot tool runs of the format kits.
#include "GenericRawKit/KitToolRuns.h"

#include "GenericRawKit/RawProcessError.h"
#include "GenericRawKit/RawProcessRunner.h"

namespace kb::KitToolRuns {

namespace {

std::optional<RawMetadataFields> run(const KitToolFinder& findTool, std::string_view tool,
                                     const std::filesystem::path& file, std::vector<std::string> arguments,
                                     std::vector<std::string>& notes, double timeoutSeconds) {
    const auto executable = findTool(tool);
    if (!executable)
        return std::nullopt;
    arguments.push_back(RawProcessRunner::absolutePathArgument(file));
    try {
        const auto result = RawProcessRunner::runResult(*executable, arguments, std::nullopt, timeoutSeconds);
        return RawMetadataParser::normalizedJSONFields(result.stdoutText);
    } catch (const OperationCancelledError&) {
        throw;
    } catch (const RawProcessError& error) {
        if (error.timedOut())
            notes.push_back(timeoutNote(error, file));
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<RawMetadataFields> exifToolFields(const KitToolFinder& findTool,
                                                const std::filesystem::path& file,
                                                std::vector<std::string>& notes, double timeoutSeconds) {
    return run(findTool, "exiftool", file, {"-G3", "-j"}, notes, timeoutSeconds);
}

std::optional<RawMetadataFields> ffprobeFields(const KitToolFinder& findTool,
                                               const std::filesystem::path& file,
                                               std::vector<std::string>& notes, double timeoutSeconds) {
    return run(findTool, "ffprobe", file,
               {"-v", "quiet", "-read_intervals", "%+#1", "-show_format", "-show_streams", "-of", "json"},
               notes, timeoutSeconds);
}

std::optional<RawMetadataFields> mediaInfoFields(const KitToolFinder& findTool,
                                                 const std::filesystem::path& file,
                                                 std::vector<std::string>& notes, double timeoutSeconds) {
    return run(findTool, "mediainfo", file, {"--Output=JSON"}, notes, timeoutSeconds);
}

std::string timeoutNote(const RawProcessError& error, const std::filesystem::path& file) {
    // The runner says "Tool timed out after N seconds"; the note names the tool in its place.
    const std::string_view tool = "Tool ";
    const std::string& text = error.stderrText;
    const std::string what =
        text.starts_with(tool) ? error.tool + " " + text.substr(tool.size()) : error.errorDescription();
    return what + " for " + file.filename().string() + ".";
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
