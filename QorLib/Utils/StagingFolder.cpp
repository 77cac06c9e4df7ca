// Staging folders: names that carry this machine and process, the marker a run writes first, and the
// clean-up of folders whose run is gone.
#include "Utils/StagingFolder.h"

#include "Utils/IoUtils.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QorLib {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingMark = ".partial-";
// The marker: this line, then the entries the run makes in the folder, one per line. Another run removes
// only what a marker names, so a user's folder that merely has a staging folder's name is never emptied.
constexpr std::string_view kMarkerName = ".staged";
constexpr std::string_view kMarkerHead = "Output staged until complete; removed once its run is gone:\n";
constexpr std::string_view kContentName = "output";
constexpr std::size_t kMarkerMaxSize = 4096;

// This machine's name as it stands in a staging folder's name: letters, digits, '.' and '-' only.
// Storage shared between machines holds staging folders of runs on each of them, and a process
// number means something only on the machine that gave it.
const std::string& hostToken() {
    static const std::string token = [] {
        std::string text = getHostName();
        if (text.empty())
            text = "unknown";
        for (char& c : text)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
                c = '_';
        return text.substr(0, 64);
    }();
    return token;
}

std::string stagingName(std::string name, unsigned counter, std::size_t nameMax) {
    std::replace(name.begin(), name.end(), '%', '_');
    const std::string suffix = std::string(kStagingMark) + hostToken() + "-" + std::to_string(::getpid()) +
                               "-" + std::to_string(counter);
    if (1 + name.size() + suffix.size() > nameMax) {
        std::size_t keep = nameMax > suffix.size() + 1 ? nameMax - suffix.size() - 1 : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    return "." + name + suffix;
}

// The process id in the name of a staging folder of a run on this machine,
// ".<name>.partial-<host>-<pid>-<n>", or 0 when `name` is not exactly of that form or names another machine.
long stagingProcessOf(const std::string& name) {
    const std::size_t mark = name.rfind(kStagingMark);
    if (name.empty() || name.front() != '.' || mark == std::string::npos || mark < 1)
        return 0;
    std::string_view rest = std::string_view(name).substr(mark + kStagingMark.size());
    const auto isNumber = [](std::string_view text) {
        return !text.empty() && text.size() <= 10 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t counterDash = rest.rfind('-');
    if (counterDash == std::string_view::npos || !isNumber(rest.substr(counterDash + 1)))
        return 0;
    rest = rest.substr(0, counterDash);
    const std::size_t hostDash = rest.rfind('-');
    if (hostDash == std::string_view::npos || rest.substr(0, hostDash) != hostToken())
        return 0;
    const std::string_view process = rest.substr(hostDash + 1);
    if (!isNumber(process) || process.front() == '0')
        return 0;
    long pid = 0;
    std::from_chars(process.data(), process.data() + process.size(), pid);
    return pid <= INT_MAX ? pid : 0;
}

// The entries the marker in `folder` names; none when the folder holds no marker of ours (a file of that
// name that is no regular file, larger than a marker, of other text, naming anything but plain names, or
// naming nothing).
std::optional<std::vector<std::string>> markedEntries(const fs::path& folder) {
    const int file = ::open((folder / kMarkerName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    struct stat status {};
    std::string text(kMarkerMaxSize + 1, '\0');
    ssize_t size = -1;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode))
        size = ::read(file, text.data(), text.size());
    ::close(file);
    if (size < 0 || static_cast<std::size_t>(size) > kMarkerMaxSize)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(size));
    if (!text.starts_with(kMarkerHead) || !text.ends_with('\n'))
        return std::nullopt;
    std::vector<std::string> entries;
    std::string_view rest = std::string_view(text).substr(kMarkerHead.size());
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(entry.size() + 1);
        if (entry.empty() || entry == "." || entry == ".." || entry == kMarkerName ||
            entry.find('/') != std::string_view::npos || entry.find('\0') != std::string_view::npos)
            return std::nullopt;
        entries.emplace_back(entry);
    }
    // A run names what it makes; a marker naming nothing was cut short.
    if (entries.empty())
        return std::nullopt;
    return entries;
}

} // namespace

int makeStagingFolder(const fs::path& parent, const std::string& name, StagingFolder& made) {
    static std::atomic<unsigned> counter{0};
    const std::size_t nameMax = maxNameLength(parent);
    fs::path folder;
    for (;;) {
        folder = parent / stagingName(name, counter++, nameMax);
        if (::mkdir(folder.c_str(), 0777) == 0)
            break;
        if (errno != EEXIST)
            return errno;
    }
    const fs::path content = folder / kContentName;
    int error = writeNewFile((folder / kMarkerName).string(),
                             std::string(kMarkerHead) + std::string(kContentName) + "\n");
    if (error == 0 && ::mkdir(content.c_str(), 0777) != 0)
        error = errno;
    if (error != 0) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return error;
    }
    made = {folder, content};
    return 0;
}

std::vector<AbandonedStaging> removeAbandonedStaging(const fs::path& parent) {
    // Listed first and cleared after: entries removed during a listing may make it skip others.
    std::vector<AbandonedStaging> gone;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const long pid = stagingProcessOf(it->path().filename().string());
        std::error_code statusError;
        if (pid <= 0 || pid == ::getpid() || !fs::is_directory(it->symlink_status(statusError)))
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            gone.push_back({it->path(), pid, false, {}});
    }
    std::vector<AbandonedStaging> cleared;
    for (AbandonedStaging& staging : gone) {
        const auto entries = markedEntries(staging.folder);
        if (!entries)
            continue;
        for (const std::string& entry : *entries) {
            std::error_code entryError;
            fs::remove_all(staging.folder / entry, entryError); // a link is removed, never followed
            if (entryError && !staging.error)
                staging.error = entryError;
        }
        std::error_code ignored;
        // A marker stays while what it names does, so a later run tries again.
        if (!staging.error && fs::remove(staging.folder / kMarkerName, ignored))
            fs::remove(staging.folder, ignored); // only when nothing else is in it
        staging.kept = fs::exists(fs::symlink_status(staging.folder, ignored));
        cleared.push_back(staging);
    }
    return cleared;
}

std::string clearedStagingNote(const AbandonedStaging& cleared, const std::string& shownFolder) {
    const std::string run =
        "an earlier run (process " + std::to_string(cleared.process) + ") that ended without finishing it";
    if (cleared.error)
        return "Could not remove the unfinished output in " + shownFolder + " of " + run + ": " +
               cleared.error.message() + "; a later run tries again.";
    return cleared.kept ? "Removed the unfinished output in " + shownFolder + " of " + run +
                              "; the folder stays for the entries in it that the run did not write."
                        : "Removed " + shownFolder + ", the unfinished output of " + run + ".";
}

std::size_t maxNameLength(const fs::path& folder) {
    const long length = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return length > 0 ? static_cast<std::size_t>(length) : NAME_MAX;
}

bool isStagingName(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.' && name.find(kStagingMark) != std::string::npos;
}

} // namespace QorLib
