// Default answers of a RAW metadata provider.
#include "Services/Raw/RawMetadataProvider.h"

#include <algorithm>

namespace kb {

bool RawMetadataProvider::canHandle(const std::filesystem::path& file, const MetadataContext&) const {
    const std::string extension = MetadataContext::extensionOf(file.string());
    const auto extensions = supportedFileExtensions();
    return !extension.empty() &&
           std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

SDKProviderDiagnostics RawMetadataProvider::diagnostics(const std::optional<std::string>& lastError) const {
    return SDKProviderDiagnostics{
        id(), displayName(), sdkVersion(), availabilityStatus(), supportedFileExtensions(), lastError};
}

} // namespace kb
