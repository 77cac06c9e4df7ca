// File-system utilities: frame-sequence patterns and their files on disk, file kinds by
// extension, output paths that mirror the input folders, new files and renames that never replace
// one, time stamps and system names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QorLib {

// Frame-sequence patterns name frame files with one integer conversion in the file name:
// "%d", "%Nd" or "%0Nd" (zero-padded to N digits). Every other '%' of a pattern, and any '%' in
// its folders, is a plain character: pattern text never reaches a printf-style formatter.

// The path of frame `frameNumber`: the conversion replaced by the number (a wider number is
// written in full). A pattern without conversion is returned unchanged. More than one
// conversion in the file name raises INVALID_ARGUMENT.
std::string getFullSequencePath(std::string_view pattern, std::uint64_t frameNumber);

// The extension with its dot, ASCII letters lowered; "" for a name like ".hidden".
std::string getExtension(std::string_view path);

// The text with the ASCII letters A-Z lowered; every other byte as it is.
std::string asciiLower(std::string_view text);

// Raises INVALID_ARGUMENT "filePatternPath must not contain multiple '%'" when the text holds
// more than one frame-number conversion.
void checkPattern(std::string pattern);

// The frames of a sequence on disk: (first frame number, number of frames). (0, 0) when no file
// matches; (0, 1) when the pattern itself names an existing file. A sequence with a gap, or two
// files giving the same number, raises INVALID_STATE.
std::pair<std::uint64_t, std::uint64_t> getFileSequenceRange(std::string_view pattern);

// For one frame file, the path before its frame number and the pattern tail:
// "/x/A001_0001234.cvr" gives ("/x/A001_", "%07d.cvr").
std::pair<std::string, std::string> getSingleFrameFilePattern(std::string_view path);

// The folder the given paths share (made absolute and normal, compared character by character
// and cut at the last "/"); for one path, that path. "" for no paths.
std::string getCommonRootPath(const std::vector<std::string>& paths);

// Writes `bytes` into a new file at `path` (never an existing one); 0, or the system's error number
// (EEXIST when the name is taken). A file that fails part way is left for the caller to remove.
int writeNewFile(const std::string& path, std::string_view bytes);

// Renames `from` to `to` unless something is there already; 0, or the system's error number (EEXIST
// or ENOTEMPTY when `to` is taken). Where the file system has no no-replace rename, a file is linked
// to its new name and unlinked from the old, and a folder is renamed after `to` was seen missing.
int renameNoReplace(const std::string& from, const std::string& to);

// The file name without its extension and without a "%0Nd" conversion (N from 1 to 9).
std::string filenameWithoutPrintfPattern(std::string_view path);

// The path relative to the root folder ("." when they are equal). The root must be one of the
// path's folders, compared by whole components; otherwise INVALID_ARGUMENT. An empty root is "/".
std::string getPathRelToRoot(std::string_view path, std::string_view rootPath);

// Where the output of one input clip goes: the output folder mirrors the input's folders below
// the input root, with a folder named after the clip ("/out/day1/A/"), or, when the output path
// names a file of a known output kind, that file name inside it ("/out/day1/A/x.exr").
std::string getOutPathForClipFileInPath(std::string_view inFilePath, std::string_view inRootPath,
                                        std::string_view outPath);

// The same for the frame sequence that one frame file belongs to.
std::string getOutPathForFrameFileInPattern(std::string_view frameFilePath, std::string_view inRootPath,
                                            std::string_view outPath);

// Extension tests, case-insensitive, the dot included.
bool isKnownSingleFrameExt(std::string_view extension);
bool isKnownOutExt(std::string_view extension);
bool isKnownInExt(std::string_view extension);

// The file kinds known by more than one extension; `extension` as getExtension gives it (dot included,
// compared as it is).
bool isCvrFrameExt(std::string_view extension); // ".cvr", ".cvx"
bool isTifExt(std::string_view extension);      // ".tif", ".tiff"
bool isWavExt(std::string_view extension);      // ".wav", ".wave"

// The current time to the second: "YYYY-MM-DDTHH:MM:SS" when iso, else "YYYY-MM-DD_HH-MM-SS";
// local time with the UTC offset appended ("+0100") when local, else UTC without suffix.
std::string getCurrentTimeStamp(bool iso, bool local);

// The system's host name, "unknown" when it cannot be read.
std::string getHostName();

// The operating-system name written into metadata documents. Kept as the constant that readers
// of our documents know, whatever system the library runs on.
std::string getOsName();

} // namespace QorLib
