// The one-line clip texts every visual report shares (HTML, PDF camera report, contact sheet).
// Plain text: callers escape or draw it as their format needs.
#pragma once

#include "Models/CameraReport.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::ReportLines {

std::string containerName(const ClipMetadata& clip);
// "(240 frames)", or empty without duration and frame rate.
std::string estimatedFrameCount(const ClipMetadata& clip);
// "(10 MB/s)", or empty without a positive duration.
std::string estimatedDataRate(const ClipMetadata& clip);
std::string aspectLine(const ClipMetadata& clip);
std::optional<std::string> captureFormatFPSLine(const ClipMetadata& clip);
std::string timecodeLine(const ClipMetadata& clip);
std::string audioLine(const ClipMetadata& clip);
std::string colorLine(const ClipMetadata& clip);

// Helpers the visual reports share.
bool isAudioFile(const ClipMetadata& clip);
// thumbnailPaths when not empty, else thumbnailPath, else nothing.
std::vector<std::string> stillList(const ClipMetadata& clip);
// The name a still has inside a report's "stills" folder. The clip id leads, so clips of equal
// file names on different cards never share a copy; the rest is the still's own file name.
std::string reportStillName(const ClipMetadata& clip, const std::string& stillPath);
// Whether a name in a report's "stills" folder is one reportStillName() gives: a clip id, as the
// identifier's text writes it, then "-" and more.
bool isReportStillName(const std::filesystem::path& name);
// The name of the logo's copy beside a report: its file name as valid UTF-8, fitted like a still's.
std::string reportLogoName(const std::string& logoPath);
// The longest name of a file copied into a report folder: its temporary name ("." in front and a
// ".part-<id>" suffix) still fits NAME_MAX.
inline constexpr std::size_t kReportFileNameBytes = 255 - 1 - (6 + 36);
// The file name without its extension.
std::string clipBaseName(const ClipMetadata& clip);
// "Exact", "High", ... for a timecode record, "Unknown" without one.
std::string timecodeConfidenceText(const ClipMetadata& clip);
std::string timecodeSourceText(const ClipMetadata& clip);
// Clip warnings then colour warnings, joined with "; ".
std::string warningsText(const ClipMetadata& clip);
// The detection sources joined with ", ", "Unknown" when that is empty.
std::string colorSourceText(const ClipMetadata& clip);
// createdAt, else modifiedAt, as "MMM d yyyy, h:mm a"; absent with neither.
std::optional<std::string> clipDateText(const ClipMetadata& clip);

// "1 clip", "2 clips": a count and its noun, in the singular for exactly one.
std::string countText(std::int64_t count, std::string_view one, std::string_view many);
// The report's summary: clips, proxies, frames, duration, bytes and the colour conversion as given.
std::string summaryText(const CameraReport& report, const std::string& colorConversionText);
// The first user-perceived character of a text (a grapheme cluster, not a byte).
std::string firstCharacter(const std::string& text);

} // namespace kb::ReportLines
