// A scan's sidecar provider: answers from the scanner's list of sidecar files, never from the disk.
#pragma once

#include "Services/Sidecars/DefaultSidecarMetadataProvider.h"

#include <map>
#include <optional>
#include <string>

namespace kb {

class IndexedSidecarMetadataProvider : public SidecarMetadataProvider {
public:
    explicit IndexedSidecarMetadataProvider(const std::vector<std::filesystem::path>& sidecarFiles);

    // The clip's matching sidecars from its folder's list; MXF clips also get the package XML and
    // manifests of the deepest package root above them. Each file once, in sidecar order.
    std::vector<std::filesystem::path> discoverSidecars(const std::filesystem::path& clip) const override;
    SidecarMetadata parseSidecar(const std::filesystem::path& file) const override;

private:
    std::optional<std::string> nearestPackageRoot(const std::filesystem::path& clip) const;

    DefaultSidecarMetadataProvider fallback_;
    std::map<std::string, std::vector<std::filesystem::path>> byFolder_;
    std::map<std::string, std::vector<std::filesystem::path>> packageManifestsByRoot_;
};

} // namespace kb
