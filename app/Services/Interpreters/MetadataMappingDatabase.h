// Brand tables that turn curve and gamut words found in clip metadata into colour
// candidates. Read from the optional resource CameraMetadataMappings.json, else built in.
#pragma once

#include "Models/CameraBrand.h"
#include "Models/MetadataCandidate.h"
#include "Models/MetadataConfidence.h"
#include "Models/MetadataSource.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kb {

class MetadataMappingDatabase {
public:
    struct Entry {
        std::optional<std::string> gamma;
        std::optional<std::string> gamut;
        std::optional<std::string> colorScience;
        std::optional<std::string> look;
        std::optional<std::string> gammaConfidence;
        std::optional<std::string> gamutConfidence;

        bool operator==(const Entry&) const = default;
        nlohmann::json toJson() const;
    };
    // Brand text value -> match key -> entry.
    using Table = std::map<std::string, std::map<std::string, Entry>>;

    // Without a table, loads one with loadMappings().
    explicit MetadataMappingDatabase(std::optional<Table> mappings = std::nullopt);

    const Table& mappings() const { return mappings_; }

    // The resource in <resources>/Resources, then <resources>; the built-in table when
    // neither reads and decodes. `resourcesDir` defaults to the application's resources.
    static Table loadMappings(const std::optional<std::filesystem::path>& resourcesDir = std::nullopt);
    static const Table& fallbackMappings();
    // Throws on any shape other than brand -> key -> entry of strings or nulls.
    static Table decode(const std::string& jsonText);
    static std::filesystem::path defaultResourcesDirectory();

    std::vector<MetadataCandidate> candidates(CameraBrand brand, const std::string& text,
                                              MetadataSource source,
                                              const std::optional<std::string>& rawKey = std::nullopt) const;

    static std::string normalize(std::string_view text);
    static MetadataConfidence confidence(const std::optional<std::string>& word);

private:
    Table mappings_;
};

} // namespace kb
