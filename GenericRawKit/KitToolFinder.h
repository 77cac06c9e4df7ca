// How a format kit finds its command-line tools. Kits take the finder as a value so that tests
// can hand in a folder of fake tools (or none at all) without touching the real search.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace kb {

// Executable name ("exiftool", "ffprobe", ...) -> the executable to run, or nothing.
using KitToolFinder = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

// The application's own tool search (RawToolLocator): resources first, then the fixed install
// folders and PATH; never the working folder.
KitToolFinder applicationToolFinder();

} // namespace kb
