// Stills of the camera maker's MXF clips rendered by qor-cmd.
#include "Services/Stills/QormarkToolStills.h"

#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Stills/PreviewImageNormalizer.h"
#include "Services/Stills/StillFiles.h"
#include "Support/Uuid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kb::QormarkToolStills {

namespace {

// Renders single frames with an external tool and turns them into preview JPEGs. The tool is
// looked up among candidate paths; for each requested time a frame number is computed, the tool
// runs with an output pattern unique to that position, and the TIFF found under its prefix is
// converted. A position that fails is skipped and left for the final fill-up. The prefix
// "frame-<index>-" is shared by the pattern in generate and the search in firstRenderedTIFF, so
// both must change together. The limit applies to each run, and a position can take two runs.
constexpr double kTimeoutSeconds = 60;

bool isTiff(const std::filesystem::path& p) {
    const auto x = StillFiles::lowerExtension(p);
    return x == "tif" || x == "tiff";
}

std::string prefixOf(const std::filesystem::path& pattern) {
    const std::string name = pattern.filename().string();
    // "frame-2-%07d.tif" gives "frame-2-". A name without a percent sign is returned whole, since
    // substr accepts npos as the length.
    return name.substr(0, name.find('%'));
}

std::vector<std::filesystem::path> listFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the listing just
    // ends with the entries gathered so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    return entries;
}

bool outputExists(const std::filesystem::path& pattern) {
    const auto prefix = prefixOf(pattern);
    for (const auto& p : listFolder(pattern.parent_path()))
        if (isTiff(p) && p.filename().string().starts_with(prefix))
            return true;
    return false;
}

// Success is judged by a TIFF lying under the pattern's prefix, not by the result of the run,
// which is dropped. An exception from the runner, whatever its cause, only means that this frame
// failed.
bool renderFrame(const std::string& qorCmd, const std::filesystem::path& clip, std::int64_t frame,
                 const std::filesystem::path& pattern) {
    try {
        RawProcessRunner::runResult(qorCmd, arguments(clip, frame, pattern), std::nullopt, kTimeoutSeconds);
    } catch (const std::exception&) {
        return false;
    }
    return outputExists(pattern);
}

// Removes the scratch folder however the request ends.
struct WorkFolder {
    std::filesystem::path path;
    ~WorkFolder() {
        // A destructor must not throw, least of all while another exception is on its way out, so
        // removal errors are discarded.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

std::vector<std::filesystem::path> candidates(const StillEnvironment& env) {
    std::vector<std::filesystem::path> list;
    // With resources in /usr/share/kestrelbay the first candidate normalises to
    // /usr/libexec/kestrelbay/qor-cmd, which is tried before a copy inside the resources folder.
    if (env.resourcesFolder) {
        // The installed layout: share/kestrelbay holds the resources, libexec/kestrelbay the helpers.
        list.push_back(
            (*env.resourcesFolder / ".." / ".." / "libexec" / "kestrelbay" / "qor-cmd").lexically_normal());
        list.push_back(*env.resourcesFolder / "QormarkTool" / "bin" / "qor-cmd");
    }
    for (const char* fixed :
         {"/Applications/Qormark CMD/qor-cmd", "/Applications/Qormark CMD/bin/qor-cmd",
          "/Applications/Qormark/Contents/MacOS/qor-cmd", "/Applications/ZORV/Qormark CMD/qor-cmd"})
        list.emplace_back(fixed);
    // The search supplied by the environment comes last, so the paths above win over it.
    if (env.qorCmdSearch)
        if (auto found = env.qorCmdSearch())
            list.push_back(*found);
    // Keeps the first occurrence of each path, because the order is the priority toolPath follows.
    // Paths are compared as written, not by the file they lead to.
    std::vector<std::filesystem::path> unique;
    for (auto& c : list)
        if (std::find(unique.begin(), unique.end(), c) == unique.end())
            unique.push_back(std::move(c));
    return unique;
}

std::optional<std::string> toolPath(const StillEnvironment& env) {
    for (const auto& c : candidates(env))
        if (isExecutableFile(c))
            return c.string();
    return std::nullopt;
}

std::int64_t frameNumber(double frameRate, double seconds) {
    const double rate = frameRate <= 1 ? 1 : frameRate;
    // Rounds down to the frame showing at that time: 23.976 x 2.5 = 59.94 gives frame 59. A rate
    // of 0 counts as 1, so 2.5 seconds then gives frame 2.
    const double f = std::floor(rate * seconds);
    if (!(f > 0))
        return 0; // negative, zero or not a number
    // Converting a double beyond the 64-bit range is undefined, so values are capped just below
    // that limit.
    return f >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : std::int64_t(f);
}

std::vector<std::string> arguments(const std::filesystem::path& clip, std::int64_t frame,
                                   const std::filesystem::path& outputPattern) {
    return {"process",
            "--render-platform",
            "cpu",
            "--input",
            RawProcessRunner::absolutePathArgument(clip),
            "--start",
            std::to_string(frame),
            "--duration",
            "1",
            "--target-colorspace",
            "Rec.709/D65/BT.1886",
            "--output-width",
            "640",
            "--output",
            outputPattern.string(),
            "--logpath",
            "",
            "--verbose",
            "error"};
}

std::optional<std::filesystem::path> firstRenderedTIFF(const std::filesystem::path& workFolder,
                                                       size_t index) {
    // The dash after the index keeps positions apart: "frame-1-" doesn't match
    // "frame-10-0000000.tif".
    const std::string prefix = "frame-" + std::to_string(index) + "-";
    std::vector<std::filesystem::path> tiffs;
    for (const auto& p : listFolder(workFolder))
        if (isTiff(p) && p.filename().string().starts_with(prefix))
            tiffs.push_back(p);
    // Folder listings come in no fixed order. Frame numbers padded to seven digits make the order
    // by name the order by frame.
    std::stable_sort(tiffs.begin(), tiffs.end(), [](const auto& a, const auto& b) {
        return a.filename().string() < b.filename().string();
    });
    if (tiffs.empty())
        return std::nullopt;
    return tiffs.front();
}

std::vector<std::filesystem::path> generate(const std::string& qorCmd, const std::filesystem::path& clip,
                                            const std::filesystem::path& into,
                                            const std::vector<double>& times, double frameRate) {
    StillFiles::createFolder(into);
    // The guard exists before the folder is created, so a failure in creating it is cleaned up
    // too. The random part of the name keeps simultaneous requests for the same target folder
    // apart.
    const WorkFolder work{into / ("zorv-qorcmd-" + Uuid::random().toString())};
    StillFiles::createFolder(work.path);
    const auto base = StillFiles::baseName(clip);
    const auto nameFor = [&](int n) { return into / (base + "-zorv-qorcmd-" + std::to_string(n) + ".jpg"); };
    std::vector<std::filesystem::path> stills;
    // One flag per requested time, telling fillUp which numbers are still without a still.
    std::vector<bool> made(times.size(), false);
    for (size_t i = 0; i < times.size(); ++i) {
        const std::int64_t frame = frameNumber(frameRate, times[i]);
        const auto pattern = work.path / ("frame-" + std::to_string(i) + "-%07d.tif");
        bool ok = renderFrame(qorCmd, clip, frame, pattern);
        // A time at the very end of a clip can point one frame past the last, so the frame before
        // gets a second try. Frame 0 has none before it.
        if (!ok && frame > 0)
            ok = renderFrame(qorCmd, clip, frame - 1, pattern);
        if (!ok)
            continue;
        const auto tiff = firstRenderedTIFF(work.path, i);
        if (!tiff)
            continue;
        // Numbered by position, not by success: if the second of three times fails, stills 1 and 3
        // are written here and number 2 remains open for fillUp.
        const auto destination = nameFor(int(i) + 1);
        PreviewImageNormalizer::writeJPEG(*tiff, destination, StillFiles::kJpegQuality);
        made[i] = true;
        stills.push_back(destination);
    }
    return StillFiles::fillUp(std::move(stills), made, nameFor);
}

} // namespace kb::QormarkToolStills
