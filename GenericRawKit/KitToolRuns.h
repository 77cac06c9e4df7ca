// The one-shot tool runs that several format kits share (ExifTool "-G3 -j", ffprobe's quick
// probe, MediaInfo's JSON), each read into a field map, and the ways kits combine those maps.
#pragma once

#include "GenericRawKit/KitToolFinder.h"
#include "GenericRawKit/RawMetadataParser.h"
#include "GenericRawKit/RawProcessError.h"

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kb::KitToolRuns {

// The kits' time-out for each of these runs.
inline constexpr double toolTimeoutSeconds = 20;

// Nothing when the tool is missing, its run fails (start, status, time-out) or its output is not
// JSON. A run that outlives its time-out also leaves timeoutNote() in `notes`: unlike the other
// failures it comes and goes with the machine's load, so the record must say why the tool's
// metadata is missing. Cancellation is passed on.
std::optional<RawMetadataFields> exifToolFields(const KitToolFinder& findTool,
                                                const std::filesystem::path& file,
                                                std::vector<std::string>& notes,
                                                double timeoutSeconds = toolTimeoutSeconds);
std::optional<RawMetadataFields> ffprobeFields(const KitToolFinder& findTool,
                                               const std::filesystem::path& file,
                                               std::vector<std::string>& notes,
                                               double timeoutSeconds = toolTimeoutSeconds);
std::optional<RawMetadataFields> mediaInfoFields(const KitToolFinder& findTool,
                                                 const std::filesystem::path& file,
                                                 std::vector<std::string>& notes,
                                                 double timeoutSeconds = toolTimeoutSeconds);

// The note of a tool run that timed out on `file`: "ffprobe timed out after 20 seconds for A.mxf."
std::string timeoutNote(const RawProcessError& error, const std::filesystem::path& file);

// Adds the entries of `from` whose keys `into` does not hold yet: the earlier tool wins.
void mergeMissing(RawMetadataFields& into, const RawMetadataFields& from);

// The file's name, then every value of the map in its order, joined with single spaces.
std::string searchText(const std::filesystem::path& file, const RawMetadataFields& fields);

// For each key name in order, its alias lookup stored under the name as written; the whole map
// when no name finds a value.
std::map<std::string, std::string> selectedPayload(const RawMetadataFields& fields,
                                                   std::span<const std::string_view> keys);

} // namespace kb::KitToolRuns
