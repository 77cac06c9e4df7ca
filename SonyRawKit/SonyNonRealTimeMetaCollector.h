// Reads the attributes of a Sony NonRealTimeMeta XML sidecar that the Sony kit uses: the video
// frame, time code table, target material, the first counting time code and the named items.
#pragma once

#include "GenericRawKit/RawMetadataParser.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kb {

class SonyNonRealTimeMetaCollector {
public:
    bool isSonyNonRealTimeMeta = false;
    std::map<std::string, std::string> videoFrame;
    std::map<std::string, std::string> ltcChangeTable;
    std::map<std::string, std::string> targetMaterial;
    std::map<std::string, std::string> items;
    std::optional<std::string> firstLtcChangeValue;

    // Collects from the document's start elements only (element names compared exactly, with
    // their prefix); the first element of a kind wins. False when the XML is not well-formed.
    bool parse(const std::filesystem::path& file);
};

// The sidecar beside a clip: <stem>M01.xml, else <stem>.xml; nothing when neither exists.
std::optional<std::filesystem::path> sonyNonRealTimeMetaSidecar(const std::filesystem::path& clip);

// The sidecar's values under normalised "SonyXML.*" keys; nothing without a readable sidecar
// that holds a NonRealTimeMeta element.
std::optional<RawMetadataFields> sonyNonRealTimeMetaPayload(const std::filesystem::path& clip);

} // namespace kb
