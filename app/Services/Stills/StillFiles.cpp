// Small file and naming helpers that every still strategy shares.
#include "Services/Stills/StillFiles.h"

#include "GenericRawKit/KitText.h"
#include "Support/NativeFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kb::StillFiles {

// Holds the rules for still names, seek times and file writes in one place, so that the strategies
// agree on them. The naming and time helpers are pure functions that turn odd input into a usable
// value, while the file helpers throw on failure, except removeQuietly.
std::string baseName(const std::filesystem::path& clip) {
    // Still names are made from it: valid UTF-8 (the folder of a clip's stills already tells clips
    // apart), and short enough that a still name with its counter, its extension and a temporary
    // suffix, or a report's copy of it, fits NAME_MAX.
    return NativeFiles::fitName(NativeFiles::displayName(clip.filename().stem()), "", kMaxBaseNameBytes);
}

std::string lowerExtension(const std::filesystem::path& clip) {
    std::string ext = clip.filename().extension().string();
    // The extension comes with its dot, so "A.MXF" gives "mxf"; a file named just ".mxf" has no
    // extension and gives "".
    if (!ext.empty())
        ext.erase(0, 1);
    ext = kittext::asciiLower(ext);
    return ext;
}

int clampedCount(std::int64_t count) {
    // Clamping comes before the narrowing to int: 4294967297 gives 6, where a cast first would
    // give 1.
    return int(std::clamp<std::int64_t>(count, 1, kMaxStills));
}

std::string secondsText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // 12.3456 becomes "12.346". A huge finite value that does not fit the buffer takes the "0.000"
    // branch.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    if (ec != std::errc())
        return "0.000";
    return std::string(buffer, end);
}

void appendFFmpegOutput(std::vector<std::string>& arguments, const std::filesystem::path& file) {
    const std::string text = file.string();
    if (text.find('%') != std::string::npos) {
        arguments.push_back("-update");
        arguments.push_back("1");
    }
    arguments.push_back(text);
}

double lastFrameSeekTime(double seconds, double durationSeconds, std::optional<double> frameRate) {
    if (!frameRate || !(*frameRate > 0) || !std::isfinite(*frameRate) || !std::isfinite(durationSeconds))
        return seconds;
    // At 10 s and 25 frames per second the last frame starts at 9.96 s, so 10.0 moves there and
    // 9.9 stays. A clip shorter than one frame gives 0.
    const double lastFrame = std::max(0.0, durationSeconds - 1.0 / *frameRate);
    return seconds > lastFrame ? lastFrame : seconds;
}

void createFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
}

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

void writeAtomically(const std::filesystem::path& destination, const std::vector<std::uint8_t>& bytes) {
    try {
        NativeFiles::replaceFile(
            destination, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
    } catch (const std::system_error& error) {
        throw std::runtime_error("Cannot write " + NativeFiles::displayName(destination) + ": " +
                                 error.code().message());
    }
}

std::vector<std::filesystem::path> fillUp(std::vector<std::filesystem::path> stills,
                                          const std::vector<bool>& made,
                                          const std::function<std::filesystem::path(int)>& nameFor) {
    // Without a first still there is nothing to copy.
    if (stills.empty() || stills.size() >= made.size())
        return stills;
    const auto first = stills.front();
    for (size_t i = 0; i < made.size(); ++i) {
        if (made[i])
            continue;
        // With `made` = yes, no, yes the list goes in as 1, 3 and comes out as 1, 3, 2: copies are
        // appended, not sorted in.
        const auto copy = nameFor(int(i) + 1);
        // copy_file throws when the target exists, so a still from an earlier run has to go first.
        removeQuietly(copy);
        std::filesystem::copy_file(first, copy);
        stills.push_back(copy);
    }
    return stills;
}

} // namespace kb::StillFiles
