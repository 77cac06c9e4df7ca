// The self-contained HTML camera report: themed style sheet, header, summary, credits, one section
// per reel with one article per clip, and the scan issues.
#pragma once

#include "Models/CameraReport.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb {

// How still images are referenced: "stills/<name>" beside the document, or absolute file URLs into
// the "stills" folder of `folder`.
struct AssetMode {
    std::optional<std::filesystem::path> folder; // absent: relative

    static AssetMode relative() { return {}; }
    static AssetMode absolute(std::filesystem::path folder) { return {std::move(folder)}; }
};

class HTMLReportRenderer {
public:
    std::string render(const CameraReport& report, const AssetMode& mode) const;
    std::string render(const CameraReport& report) const { return render(report, AssetMode::relative()); }
    std::string renderForPDF(const CameraReport& report, const std::filesystem::path& folder) const {
        return render(report, AssetMode::absolute(folder));
    }

    // One clip article, the catalogue group and the still cells (exposed for their tests).
    std::string renderClip(const ClipMetadata& clip, const CameraReport& report, const AssetMode& mode) const;
    std::string renderVisualGroup(const std::string& title, const std::vector<MetadataDisplayField>& fields,
                                  const ClipMetadata& clip,
                                  const MetadataVisibilitySettings& visibility) const;
    std::string renderStills(const ClipMetadata& clip, const AssetMode& mode) const;

    // "&", "<", ">" and the double quote, in that order.
    static std::string escape(const std::string& text);
};

} // namespace kb
