// Frame-sequence patterns, output path derivation, extension sets, new files and no-replace renames,
// time stamps and system names.
#include "Utils/IoUtils.h"

#include "Result.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace QorLib {

namespace {

constexpr const char* kMultiplePercent = "filePatternPath must not contain multiple '%'";
// Zero padding beyond this is no frame number any file system would hold.
constexpr unsigned kMaxConversionWidth = 255;

// One frame-number conversion: "%" [ "0" ] [ width ] "d", at text[begin, end).
struct Conversion {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool zeroPad = false;
    unsigned width = 0;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// All conversions of the text, left to right. A '%' that does not start one is a plain
// character; so is "%%" (two plain characters).
std::vector<Conversion> findConversions(std::string_view text) {
    std::vector<Conversion> found;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        Conversion conversion;
        conversion.begin = i;
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == '0') {
            conversion.zeroPad = true;
            ++j;
        }
        const std::size_t digitsBegin = j;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        if (j >= text.size() || text[j] != 'd') {
            ++i;
            continue;
        }
        unsigned long width = 0;
        for (std::size_t k = digitsBegin; k < j; ++k) {
            width = width * 10 + static_cast<unsigned>(text[k] - '0');
            if (width > kMaxConversionWidth)
                QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                             "frame-number conversion " << text.substr(i, j + 1 - i) << " is wider than "
                                                        << kMaxConversionWidth << " digits");
        }
        conversion.width = static_cast<unsigned>(width);
        conversion.end = j + 1;
        found.push_back(conversion);
        i = j + 1;
    }
    return found;
}

// The conversion of a pattern's file name, if any; more than one raises.
std::optional<Conversion> fileNameConversion(std::string_view fileName) {
    const auto found = findConversions(fileName);
    if (found.size() > 1)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, kMultiplePercent);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

// Offset of the file name in a path text: after the last '/'.
std::size_t fileNameOffset(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

template <std::size_t N>
bool isOneOf(std::string_view extension, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), extension) != set.end();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The frame number a file name carries under the pattern's file name: the text before the
// conversion must match, blanks may precede the digits, at most `width` digits are read (all
// when no width is given); what follows the number is not compared.
std::optional<std::uint64_t> scanFrameNumber(std::string_view name, std::string_view patternName,
                                             const Conversion& conversion) {
    const std::string_view literal = patternName.substr(0, conversion.begin);
    if (name.substr(0, literal.size()) != literal)
        return std::nullopt;
    std::size_t i = literal.size();
    while (i < name.size() && isBlank(name[i]))
        ++i;
    std::size_t end = i;
    while (end < name.size() && isDigit(name[end]) && (conversion.width == 0 || end - i < conversion.width))
        ++end;
    if (end == i)
        return std::nullopt;
    std::uint64_t number = 0;
    const auto [ptr, ec] = std::from_chars(name.data() + i, name.data() + end, number);
    if (ec != std::errc())
        return std::nullopt; // too large for a frame number
    return number;
}

// The name of the folder that takes one clip's output. "." and ".." (from a clip named "..." or
// frames named "..0001.cvr") would put it into or above the output folder's parent.
std::string clipFolderName(std::string name) {
    if (name == "." || name == "..")
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "the clip name \"" << name << "\" cannot name a folder of the output path");
    return name;
}

std::string absoluteNormal(std::string_view path) {
    const fs::path p = path.empty() ? fs::current_path() : fs::absolute(fs::path(path));
    return p.lexically_normal().string();
}

} // namespace

std::string getFullSequencePath(std::string_view pattern, std::uint64_t frameNumber) {
    const std::size_t nameOffset = fileNameOffset(pattern);
    const auto conversion = fileNameConversion(pattern.substr(nameOffset));
    if (!conversion)
        return std::string(pattern);
    std::string number = std::to_string(frameNumber);
    if (number.size() < conversion->width)
        number.insert(0, conversion->width - number.size(), conversion->zeroPad ? '0' : ' ');
    std::string result(pattern.substr(0, nameOffset + conversion->begin));
    result += number;
    result += pattern.substr(nameOffset + conversion->end);
    return result;
}

std::string getExtension(std::string_view path) {
    return asciiLower(fs::path(path).extension().string());
}

void checkPattern(std::string pattern) {
    if (findConversions(pattern).size() > 1)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, kMultiplePercent);
}

std::pair<std::uint64_t, std::uint64_t> getFileSequenceRange(std::string_view pattern) {
    const fs::path patternPath{std::string(pattern)};
    const std::string patternName = patternPath.filename().string();
    if (patternName.empty())
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "filePatternPath has no filename");
    const auto conversion = fileNameConversion(patternName);
    const std::string extension = patternPath.extension().string();
    const fs::path folder = patternPath.has_parent_path() ? patternPath.parent_path() : fs::path(".");

    // Distinct numbers: two files that give one number (A_0005.cvr and A_0005_b.cvr) must not
    // stand in for a missing frame.
    std::set<std::uint64_t> numbers;
    bool duplicate = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::error_code ec;
        if (!entry.is_regular_file(ec))
            continue;
        const std::string name = entry.path().filename().string();
        if (entry.path().extension().string() != extension)
            continue;
        const auto number = conversion ? scanFrameNumber(name, patternName, *conversion) : std::nullopt;
        if (number) {
            duplicate |= !numbers.insert(*number).second;
        } else if (name == patternName) {
            return {0, 1};
        }
    }
    if (numbers.empty())
        return {0, 0};
    const std::uint64_t first = *numbers.begin();
    const std::uint64_t last = *numbers.rbegin();
    if (duplicate || last - first != numbers.size() - 1)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "There are missing files in the sequence "
                                                   << pattern << ", or length modifier too small.");
    return {first, numbers.size()};
}

std::pair<std::string, std::string> getSingleFrameFilePattern(std::string_view path) {
    // The extension is cut from the end of the file name; a folder name holding the same text
    // earlier in the path must not end the prefix there.
    const std::string extension = fs::path(path).extension().string();
    const std::string_view head = path.substr(0, path.size() - extension.size());
    std::size_t digitsBegin = head.size();
    while (digitsBegin > 0 && isDigit(head[digitsBegin - 1]))
        --digitsBegin;
    return {std::string(head.substr(0, digitsBegin)),
            "%0" + std::to_string(head.size() - digitsBegin) + "d" + extension};
}

std::string getCommonRootPath(const std::vector<std::string>& paths) {
    if (paths.empty())
        return {};
    std::string common = absoluteNormal(paths.front());
    for (const auto& path : paths) {
        const std::string normal = absoluteNormal(path);
        const auto mismatch = std::mismatch(common.begin(), common.end(), normal.begin(), normal.end());
        common.erase(mismatch.first, common.end());
    }
    if (common.empty())
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Several explicit input clips must be located on the same windows drive.");
    if (paths.size() > 1) {
        const auto slash = common.rfind('/');
        common.erase(slash == std::string::npos ? 0 : slash);
    }
    return common;
}

std::string filenameWithoutPrintfPattern(std::string_view path) {
    static const std::regex conversion("%0[1-9]d", std::regex::ECMAScript);
    std::string name = std::regex_replace(fs::path(path).stem().string(), conversion, "");
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

std::string getPathRelToRoot(std::string_view path, std::string_view rootPath) {
    const fs::path normal{absoluteNormal(path)};
    const fs::path root = rootPath.empty() ? normal.root_path() : fs::absolute(fs::path(rootPath));

    // Compared by whole components: the root /a/b is no folder of /a/bc/x, whose path relative
    // to it (../bc/x) would put outputs outside the output folder.
    fs::path rootNormal = root.lexically_normal();
    if (!rootNormal.has_filename() && rootNormal != rootNormal.root_path())
        rootNormal = rootNormal.parent_path();
    const auto mismatch = std::mismatch(rootNormal.begin(), rootNormal.end(), normal.begin(), normal.end());
    if (mismatch.first != rootNormal.end())
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "getPathRelToRoot: absolute rootPath "
                                                      << root << " isn't a prefix of absolute path " << normal
                                                      << ".");
    return normal.lexically_relative(rootNormal).string();
}

std::string getOutPathForClipFileInPath(std::string_view inFilePath, std::string_view inRootPath,
                                        std::string_view outPath) {
    const fs::path in{std::string(inFilePath)};
    const fs::path out{std::string(outPath)};
    const bool outIsFile = isKnownOutExt(getExtension(outPath));
    fs::path result;
    if (inFilePath != inRootPath) {
        const fs::path rel{getPathRelToRoot(in.parent_path().string(), inRootPath)};
        const std::string name = clipFolderName(in.stem().string());
        if (outIsFile)
            result = out.parent_path() / rel / name / out.filename();
        else
            result = out / rel / name / "";
    } else {
        if (outIsFile)
            result = out;
        else
            result = out / clipFolderName(filenameWithoutPrintfPattern(inFilePath)) / "";
    }
    return result.lexically_normal().string();
}

std::string getOutPathForFrameFileInPattern(std::string_view frameFilePath, std::string_view inRootPath,
                                            std::string_view outPath) {
    const auto [prefix, tail] = getSingleFrameFilePattern(frameFilePath);
    // Frames without a name part ("0001.cvr") in the current folder: the prefix is that folder
    // with its trailing "/", as for "/in/0001.cvr", not the folder as if it were the clip.
    const std::string absolutePrefix =
        prefix.empty() ? (fs::current_path() / "").string() : fs::absolute(prefix).string();
    const std::string_view root = frameFilePath == inRootPath ? std::string_view(absolutePrefix) : inRootPath;
    return getOutPathForClipFileInPath(absolutePrefix, root, outPath);
}

std::string asciiLower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

bool isCvrFrameExt(std::string_view extension) {
    return isOneOf(extension, std::array<std::string_view, 2>{".cvr", ".cvx"});
}

bool isTifExt(std::string_view extension) {
    return isOneOf(extension, std::array<std::string_view, 2>{".tif", ".tiff"});
}

bool isWavExt(std::string_view extension) {
    return isOneOf(extension, std::array<std::string_view, 2>{".wav", ".wave"});
}

bool isKnownSingleFrameExt(std::string_view extension) {
    const std::string lower = asciiLower(extension);
    return isCvrFrameExt(lower) || lower == ".exr";
}

bool isKnownOutExt(std::string_view extension) {
    const std::string lower = asciiLower(extension);
    return lower == ".mxf" || lower == ".exr" || isTifExt(lower) || isWavExt(lower) || lower == ".csv" ||
           lower == ".json";
}

bool isKnownInExt(std::string_view extension) {
    const std::string lower = asciiLower(extension);
    return lower == ".mxf" || lower == ".mov";
}

std::string getCurrentTimeStamp(bool iso, bool local) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (local)
        localtime_r(&now, &parts);
    else
        gmtime_r(&now, &parts);
    std::array<char, 64> buffer{};
    std::string format = iso ? "%FT%T" : "%F_%H-%M-%S";
    if (local)
        format += "%z";
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), format.c_str(), &parts);
    return std::string(buffer.data(), length);
}

int writeNewFile(const std::string& path, std::string_view bytes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0)
        return errno;
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(file);
            return error;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::close(file) == 0 ? 0 : errno;
}

int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    std::error_code ignored;
    if (fs::is_directory(from, ignored))
        return fs::exists(to, ignored) ? EEXIST : ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

std::string getHostName() {
    std::array<char, 256> buffer{};
    if (gethostname(buffer.data(), buffer.size()) != 0)
        return "unknown";
    buffer.back() = '\0'; // a truncated name need not be terminated
    return std::string(buffer.data());
}

std::string getOsName() {
    return "iOS";
}

} // namespace QorLib
