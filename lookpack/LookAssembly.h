// Turns lookpack's checked request into look-file bytes, names the output file and writes it.
#pragma once

#include "Look/LookFile.h"
#include "Metadata/ProcessingSets.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Lookpack {

// Suppresses the per-LUT summary and the success message; set once before any look-file work.
extern bool gQuiet;

// Reads every LUT (and its design data), feeds them to the look-file builder and returns the bytes.
// The four lists must be of equal length ("Internal Error: invalid vector sizes"). The builder's refusal
// of a LUT, and each warning, is given behind the LUT's path ("<path>: Error parsing Cube file: ...").
std::vector<std::uint8_t> createLookFile(const std::vector<std::string>& lutPaths,
                                         const std::vector<std::string>& colorSpaces,
                                         const std::vector<std::string>& designKeys,
                                         const std::vector<std::string>& designDataPaths,
                                         std::string lookNote);

// "Invalid Colorspace: '<text>'. Get a list of valid colorspaces with -s." for any text that does
// not convert (the parts are matched exactly, case included).
QorLib::Processing::ColorSpace colorspaceFromString(const std::string& text);

// ".klk4", ".klk4c" or ".xlk"; a logic error "Invalid format for Look file extension" otherwise.
std::string extensionFromFormat(QorLib::Look::Format format);
bool isValidExtension(std::string_view extension);

// The file name to write: the name as given when it ends in the expected look extension (any
// case), an error when it ends in another look extension, else "/lookFile" appended for an existing
// folder and then the expected extension.
std::string outputFileName(const std::string& name, const std::string& expectedExtension);

// Writes the bytes to a new file of that name, put in place only when every byte reached the disk:
// a failed or interrupted write leaves nothing, and an existing file (or folder) of the name is never
// replaced ("The output <name> already exists; it is not replaced. ..."). Other failures: "Can't
// write, file not open. FileWriter '<name>': <system text>" when the file cannot be made,
// "FileWriter '<name>': <system text>" when the write fails. What runs on this machine that are gone
// left staged in the folder is removed first (QorLib::removeAbandonedStaging), said on standard output
// unless quiet; what could not be removed is a warning on standard error.
void writeLookFile(const std::string& fileName, const std::vector<std::uint8_t>& bytes);

// The whole run after the argument checks: library start, bytes, name, write, success message.
void buildLookFile(const std::vector<std::string>& lutPaths, const std::vector<std::string>& colorSpaces,
                   const std::vector<std::string>& designKeys,
                   const std::vector<std::string>& designDataPaths, const std::string& lookNote,
                   const std::string& outputName);

} // namespace Lookpack
