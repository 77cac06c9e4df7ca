// Walks a source folder once and lists what becomes clips, how many proxies were left out, and the
// sidecar files; derives a clip's reel name from where it lies.
#pragma once

#include "GenericRawKit/RawProcessError.h" // OperationCancelledError, thrown on a stop request

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace kb {

class FileScanner {
public:
    struct ScanInventory {
        // One entry per clip, per image sequence (its first frame) and per audio file without a
        // picture companion; sorted in file-browser order of the full path.
        std::vector<std::filesystem::path> videoFiles;
        std::int64_t proxyCount = 0;
        // Sidecar files and package manifests, sorted the same way.
        std::vector<std::filesystem::path> sidecarFiles;
        friend bool operator==(const ScanInventory&, const ScanInventory&) = default;
    };

    // Hidden entries and symbolic links are passed over, as are subfolders that cannot be read and
    // entries that vanish while the walk runs. Throws std::filesystem::filesystem_error when the
    // source folder cannot be listed, OperationCancelledError when `stop` is requested.
    ScanInventory scanInventory(const std::filesystem::path& source, std::stop_token stop = {}) const;
    std::vector<std::filesystem::path> scanVideoFiles(const std::filesystem::path& source,
                                                      std::stop_token stop = {}) const;

    // The clip folder's path below the source folder ("A001/CLIPS"); the source folder's own name
    // (or "Source") for a clip directly in it.
    static std::string reelName(const std::filesystem::path& clip, const std::filesystem::path& sourceURL);

    // Frames of one sequence share a key: folder, prefix, digit count of the last digit run, rest, extension.
    static std::string sequenceKey(const std::filesystem::path& file);
    static std::vector<std::filesystem::path>
    representativeSequenceFiles(const std::vector<std::filesystem::path>& frames);
    static std::vector<std::filesystem::path>
    standaloneAudioFiles(const std::vector<std::filesystem::path>& audio,
                         const std::vector<std::filesystem::path>& primaryMedia);
    static std::int64_t countVideoFiles(const std::filesystem::path& proxyFolder);

    static bool isSupportedVideoExtension(const std::string& lowerExtension);
};

} // namespace kb
