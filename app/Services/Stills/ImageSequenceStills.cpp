// Stills of numbered image files.
#include "Services/Stills/ImageSequenceStills.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Stills/MediaFrameworkStills.h"
#include "Services/Stills/StillFiles.h"
#include "Support/NativeFiles.h"
#include "Support/NaturalOrder.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <regex>

namespace kb::ImageSequenceStills {

namespace {} // namespace

// Turns one numbered image file into a few JPEG stills that span its sequence. generate collects
// the matching neighbours through members, lets selectedMembers pick evenly spaced ones, renders
// each and hands the gaps to StillFiles::fillUp. Two files belong together when sequencePattern
// gives both the same key, which holds the width of the last digit run but not its value:
// shot_0099 and shot_0100 match, shot_99 and shot_100 do not.
std::optional<std::string> sequencePattern(const std::filesystem::path& file) {
    static const std::regex pattern("^(.*?)(\\d+)([^\\d]*)$");
    const std::string name = file.filename().stem().string();
    std::smatch m;
    if (!std::regex_search(name, m, pattern) || m.size() != 4)
        return std::nullopt;
    const auto folder = file.parent_path().lexically_normal().string();
    return folder + "|" + kittext::asciiLower(m[1].str()) + "|" + std::to_string(m[2].length()) + "|" +
           kittext::asciiLower(m[3].str()) + "|" + StillFiles::lowerExtension(file);
}

// A name without digits, a folder that cannot be opened and a search without a match each give the
// file alone.
std::vector<std::filesystem::path> members(const std::filesystem::path& file) {
    const auto key = sequencePattern(file);
    if (!key)
        return {file};
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(file.parent_path(), ec);
    if (ec)
        return {file};
    const auto ext = StillFiles::lowerExtension(file);
    for (const auto& entry : it) {
        const auto& p = entry.path();
        if (StillFiles::lowerExtension(p) == ext && sequencePattern(p) == key)
            found.push_back(p);
    }
    if (found.empty())
        return {file};
    const QCollator collator = naturalOrderCollator();
    // Directory iteration has no defined order, and selectedMembers relies on positions in this
    // list to spread its picks over the sequence.
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        return collator.compare(QString::fromStdString(a.filename().string()),
                                QString::fromStdString(b.filename().string())) < 0;
    });
    return found;
}

// An empty list comes back empty and a single member comes back once, whatever the count. The
// guard also keeps the divisor count - 1 above zero.
std::vector<std::filesystem::path> selectedMembers(const std::vector<std::filesystem::path>& list,
                                                   std::int64_t count) {
    const auto m = std::int64_t(list.size());
    if (count < 2 || m < 2)
        return m <= 1 ? list : std::vector<std::filesystem::path>{list.front()};
    std::vector<std::filesystem::path> chosen;
    for (std::int64_t i = 0; i < count; ++i) {
        // Maps the first pick to index 0 and the last to m - 1. With 10 members and count 4 the
        // positions are 0, 3, 6 and 9; with 3 members and count 6 they round to 0, 0, 1, 1, 2, 2.
        const double position = (double(i) / double(count - 1)) * double(m - 1);
        const auto index = std::clamp<std::int64_t>(std::int64_t(std::round(position)), 0, m - 1);
        chosen.push_back(list[size_t(index)]);
    }
    return chosen;
}

std::vector<std::string> stillImageArguments(const std::filesystem::path& source,
                                             const std::filesystem::path& destination) {
    // The filter fixes the width at 640 and derives an even height from the aspect ratio, so small
    // pictures are enlarged here, unlike on the Qt path.
    std::vector<std::string> args{"-v",        "error", "-i",  RawProcessRunner::absolutePathArgument(source),
                                  "-frames:v", "1",     "-vf", "scale=640:-2:flags=lanczos",
                                  "-q:v",      "2",     "-y"};
    StillFiles::appendFFmpegOutput(args, destination);
    return args;
}

bool renderStillImage(const StillEnvironment& env, const std::filesystem::path& source,
                      const std::filesystem::path& destination) {
    // An older file must go first, or the existence check at the end could take it for this run's
    // result.
    StillFiles::removeQuietly(destination);
    const QImage image = NativeFiles::readImage(source);
    if (!image.isNull())
        if (auto jpeg = MediaFrameworkStills::jpegData(image, StillFiles::kMaxWidth, StillFiles::kMaxHeight,
                                                       StillFiles::kJpegQuality)) {
            StillFiles::writeAtomically(destination, *jpeg);
            return true;
        }
    const auto ffmpeg = env.toolPath(ExternalTool::ffmpeg);
    if (!ffmpeg)
        return false;
    try {
        RawProcessRunner::runResult(*ffmpeg, stillImageArguments(source, destination), std::nullopt,
                                    StillFiles::kFFmpegTimeoutSeconds);
    } catch (const std::exception&) {
        StillFiles::removeQuietly(destination);
        return false;
    }
    std::error_code ec;
    return std::filesystem::is_regular_file(destination, ec);
}

std::vector<std::filesystem::path> generate(const StillEnvironment& env, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count) {
    StillFiles::createFolder(into);
    auto list = members(clip);
    if (list.empty())
        list = {clip};
    const int n = StillFiles::clampedCount(count);
    const auto chosen = selectedMembers(list, n);
    const auto base = StillFiles::baseName(clip);
    const auto nameFor = [&](int p) { return into / (base + "-sequence-" + std::to_string(p) + ".jpg"); };
    std::vector<std::filesystem::path> stills;
    // One flag per wanted still, while chosen may hold fewer entries: a lone image with n = 4 can
    // set only the first flag, and numbers 2 to 4 are left to fillUp.
    std::vector<bool> made(size_t(n), false);
    for (size_t i = 0; i < chosen.size(); ++i) {
        const auto destination = nameFor(int(i) + 1);
        made[i] = renderStillImage(env, chosen[i], destination);
        if (made[i])
            stills.push_back(destination);
    }
    return StillFiles::fillUp(std::move(stills), made, nameFor);
}

} // namespace kb::ImageSequenceStills
