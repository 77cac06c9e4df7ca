// The contact sheet: a header with logo, title and credits, then one grid cell per clip with its
// first still, file name and a few technical values.
#pragma once

#include "Models/CameraReport.h"
#include "Services/Reports/PDFPageState.h"

#include <filesystem>

namespace kb {

class ContactSheetPDFRenderer {
public:
    // Reads still copies from assetFolder/"stills"; throws ReportFileError fileWriteUnknown when the
    // file cannot be written (an earlier file stays then). The document is titled "<title> Contact
    // Sheet", as its file is named.
    void render(const CameraReport& report, const std::filesystem::path& assetFolder,
                const std::filesystem::path& destination) const;
    void layout(const CameraReport& report, const std::filesystem::path& assetFolder,
                const PDFPageState::PageSink& sink) const;

    struct Grid {
        double headerHeight;
        int columns;
        double cellWidth, cellHeight;
        double logoSide, logoLetterSize;
    };
    static Grid grid(ReportOrientation orientation);
    // The still area's width for a clip in a cell of the given size.
    static double stillWidth(const ClipMetadata& clip, double cellWidth, double cellHeight);
};

} // namespace kb
