// The PDF camera report: header, source path, one band per reel with a block per clip (name, date,
// detail groups, three stills) and the scan errors; also the line wrapper and the list block.
#pragma once

#include "Models/CameraReport.h"
#include "Services/Reports/PDFPageState.h"
#include "Services/Stills/PreviewImageNormalizer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kb {

// One titled group of lines in a clip block.
struct PDFMetaGroup {
    std::string title;
    std::vector<std::string> lines;
    friend bool operator==(const PDFMetaGroup&, const PDFMetaGroup&) = default;
};

class PDFReportRenderer {
public:
    // Draws the report into `destination`, reading still copies from assetFolder/"stills". Throws
    // ReportFileError fileWriteUnknown when the file cannot be written; an earlier file stays then.
    // The document is titled with the report's title. `sync` as for PDFPainter.
    void render(const CameraReport& report, const std::filesystem::path& assetFolder,
                const std::filesystem::path& destination,
                PreviewFileSync sync = PreviewFileSync::waitForDisk) const;
    // The same drawing, pages handed to `sink`.
    void layout(const CameraReport& report, const std::filesystem::path& assetFolder,
                const PDFPageState::PageSink& sink) const;

    // One to four lines: breaks at the last space, hyphen or slash within maxCharacters (counted in
    // user-perceived characters), at most three breaks; the fourth line takes the rest.
    static std::vector<std::string> wrappedPDFLine(const std::string& text, int maxCharacters);
    // A titled list block; a list taller than a page continues on the next pages.
    static void drawList(const std::string& title, const std::vector<std::string>& items, PDFPageState& page,
                         const PDFReportPalette& palette);
    static std::vector<PDFMetaGroup> pdfDetailGroups(const ClipMetadata& clip,
                                                     const MetadataVisibilitySettings& visibility);
    // Block height of a clip: the larger of the stills' and the text's, at least 140.
    static double clipBlockHeight(const ClipMetadata& clip, double pageWidth,
                                  const MetadataVisibilitySettings& visibility);
};

} // namespace kb
