// Name rules both sidecar providers share: which file belongs to which clip, and in what order.
#pragma once

#include "GenericRawKit/KitText.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kb::sidecarmatch {

// Last component without its last extension, Unicode lower-cased (A001C003.MOV.xml -> a001c003.mov).
std::string baseName(const std::filesystem::path& file);
// Extension without the dot, Unicode lower-cased; empty without one.
using kittext::lowerExtension;
// Whole last component, Unicode lower-cased.
std::string lowerName(const std::filesystem::path& file);
// "." and ".." resolved by text, symbolic links left alone, no trailing "/".
std::string standardizedPath(const std::filesystem::path& file);
// Standardized path of the folder holding the file.
std::string folderPath(const std::filesystem::path& file);

bool isSupportedExtension(const std::string& lowerExtension);
bool isPackageManifestName(const std::string& lowerName);

// Whether `candidate` is a sidecar of `clip`. The extension gate applies only when asked: the indexed
// provider's files are sidecar files already.
bool isSidecar(const std::filesystem::path& candidate, const std::filesystem::path& clip,
               bool applyExtensionGate);

// Ascending by full path in the file browser's order (case-blind, digit runs by value); stable.
void sortInSidecarOrder(std::vector<std::filesystem::path>& files);

} // namespace kb::sidecarmatch
