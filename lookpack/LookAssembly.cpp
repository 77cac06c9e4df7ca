// Look-file assembly, output naming and the write of lookpack.
#include "LookAssembly.h"

#include "Input/ReadFile.h"
#include "Look/LookFileBuilder.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "QorLib.h"
#include "Result.h"
#include "ScopeGuard.h"
#include "Utils/IoUtils.h"
#include "Utils/StagingFolder.h"
#include "Utils/SystemErrorText.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include <signal.h>

namespace Lookpack {

// buildLookFile runs the whole job: createLookFile turns the LUTs into a look in memory, the
// format of those bytes gives the extension, outputFileName settles the name, and writeLookFile
// puts the bytes on disk. The output file is not touched until the look is complete and its name
// has been compared with the inputs. Failures leave as exceptions. This flag, shared by these
// steps, silences the progress text on standard output; warnings still go to standard error.
bool gQuiet = false;

namespace {

QorLib::ByteSpan bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// For failures that leave no file under its name: the staging folder, the temporary file or the
// final rename.
[[noreturn]] void throwWriteError(const std::string& fileName, int error) {
    throw std::runtime_error("Can't write, file not open. FileWriter '" + fileName +
                             "': " + QorLib::systemErrorText(error));
}

// Same file by name, or by device and inode when both exist (links, other spellings).
bool isSameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    // Comparing the spelled-out paths also works while the output does not exist yet: "x/../a.xlk"
    // and "a.xlk" match without touching the files.
    if (fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal())
        return true;
    // With the error overload a missing file does not throw; it counts as a different file.
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

} // namespace

// The four lists run in parallel: entry i of each describes LUT i, and an empty design key or
// design data path means there is none. The LUTs reach the builder in the given order.
std::vector<std::uint8_t> createLookFile(const std::vector<std::string>& lutPaths,
                                         const std::vector<std::string>& colorSpaces,
                                         const std::vector<std::string>& designKeys,
                                         const std::vector<std::string>& designDataPaths,
                                         std::string lookNote) {
    const std::size_t n = lutPaths.size();
    if (colorSpaces.size() != n || designKeys.size() != n || designDataPaths.size() != n)
        throw std::runtime_error("Internal Error: invalid vector sizes");
    QorLib::Look::LookFileBuilder builder;
    for (std::size_t i = 0; i < n; ++i) {
        if (!gQuiet) {
            std::cout << "\nLut " << i + 1 << ":"
                      << "\n    Cube: " << lutPaths[i] << "\n    Target Color Space: " << colorSpaces[i]
                      << "\n    Design Key: " << (designKeys[i].empty() ? "-" : designKeys[i])
                      << "\n    Design Data: " << (designDataPaths[i].empty() ? "-" : designDataPaths[i])
                      << "\n"
                      << std::flush;
        }
        const std::string cube = QorLib::Input::readFile(lutPaths[i]);
        const QorLib::Processing::ColorSpace colorSpace = colorspaceFromString(colorSpaces[i]);
        const std::string lutName = std::filesystem::path(lutPaths[i]).filename().string();
        // Without a path the builder gets an empty span as design data.
        const std::string designData =
            designDataPaths[i].empty() ? std::string() : QorLib::Input::readFile(designDataPaths[i]);
        // Refusals and warnings name the LUT file: a look is made of up to three.
        std::vector<std::string> warnings;
        // Only the library's own ErrorValue is rethrown with the path in front, keeping its error
        // code; other exceptions pass through unchanged.
        try {
            warnings = builder.addLut(bytesOf(cube), colorSpace, lutName, designKeys[i], bytesOf(designData));
        } catch (const QorLib::ErrorValue& error) {
            QORLIB_THROW(error.errorCode(), lutPaths[i] << ": " << error.msg());
        }
        for (const std::string& warning : warnings)
            std::cerr << "Warning: " << lutPaths[i] << ": " << warning << "\n";
    }
    builder.setLookNote(std::move(lookNote));
    // Whether the LUTs fit together as a look can be judged only once all of them have been added.
    if (!builder.lookFileFormat())
        throw std::runtime_error("Given luts don't amount to a valid ZORV Look File.");
    return builder.generateLookFile();
}

// Whatever the library's parser throws becomes one message that points the user to the listing
// option.
QorLib::Processing::ColorSpace colorspaceFromString(const std::string& text) {
    try {
        return QorLib::fromString<QorLib::Processing::ColorSpace>(text);
    } catch (const std::exception&) {
        throw std::runtime_error("Invalid Colorspace: '" + text +
                                 "'. Get a list of valid colorspaces with -s.");
    }
}

// The same three spellings, dot included, stand in isValidExtension; a new format has to be added
// to both.
std::string extensionFromFormat(QorLib::Look::Format format) {
    switch (format) {
    case QorLib::Look::Format::Klk4:
        return ".klk4";
    case QorLib::Look::Format::Klk4c:
        return ".klk4c";
    case QorLib::Look::Format::Xlk:
        return ".xlk";
    default:
        throw std::logic_error("Invalid format for Look file extension");
    }
}

// The length picks the one candidate to compare with. The comparison is exact, so ".XLK" is not
// accepted.
bool isValidExtension(std::string_view extension) {
    switch (extension.size()) {
    case 4:
        return extension == ".xlk";
    case 5:
        return extension == ".klk4";
    case 6:
        return extension == ".klk4c";
    default:
        return false;
    }
}

// With ".xlk" expected, "a.xlk" is returned as it is, "a.klk4" is refused, "show.v2" becomes
// "show.v2.xlk", and an existing folder "looks" gives "looks/lookFile.xlk". An ending that is no
// look extension is kept and added to, not replaced.
std::string outputFileName(const std::string& name, const std::string& expectedExtension) {
    const std::string extension = QorLib::getExtension(name);
    if (isValidExtension(extension)) {
        if (extension != expectedExtension)
            throw std::runtime_error("Invalid look file extension for given luts: " + extension +
                                     ", should be: " + expectedExtension);
        return name;
    }
    std::string result = name;
    if (std::filesystem::is_directory(std::filesystem::path(name)))
        result += "/lookFile";
    return result + expectedExtension;
}

void writeLookFile(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    // Written whole into a staging folder beside its place, then renamed to its name without replacing:
    // a file there before, or one that appears meanwhile, is kept, and a failed write leaves nothing.
    // Ctrl+C, SIGTERM and SIGHUP wait until the staging folder is gone, then end the program as usual; a
    // run killed outright leaves it, and the next run that writes into the folder (lookpack or qor-cmd)
    // removes it.
    namespace fs = std::filesystem;
    const fs::path target(fileName);
    // A bare file name has no parent, so the current folder stands in. Staging beside the target
    // keeps the rename within one file system, which a rename cannot cross.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    sigset_t interruptions;
    sigset_t previous;
    ::sigemptyset(&interruptions);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaddset(&interruptions, signal);
    ::sigprocmask(SIG_BLOCK, &interruptions, &previous);
    // Declared before removeStaging so that it is destroyed after it: the staging folder goes
    // first, then the old mask returns and a pending signal is delivered. Swapping the two guards
    // would let a signal end the program with the folder still there.
    const QorLib::ScopeGuard restoreSignals([&] { ::sigprocmask(SIG_SETMASK, &previous, nullptr); });

    // Leftovers that could not be removed are only warned about and do not stop the write.
    for (const QorLib::AbandonedStaging& gone : QorLib::removeAbandonedStaging(folder)) {
        if (gone.error)
            std::cerr << "Warning: " << QorLib::clearedStagingNote(gone, gone.folder.string()) << "\n";
        else if (!gQuiet)
            std::cout << QorLib::clearedStagingNote(gone, gone.folder.string()) << "\n";
    }
    QorLib::StagingFolder staging;
    if (const int error = QorLib::makeStagingFolder(folder, target.filename().string(), staging); error != 0)
        throwWriteError(fileName, error);
    // Runs on success too, when the finished file has already been moved out and only the folder
    // is left.
    const QorLib::ScopeGuard removeStaging([&] {
        std::error_code ignored;
        fs::remove_all(staging.folder, ignored);
    });
    const fs::path temporary = staging.content / target.filename();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const int error = QorLib::writeNewFile(temporary.string(), text); error != 0) {
        // A file that could not be made is named so; one made but not written whole, by the write's error.
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(temporary, ignored)))
            throwWriteError(fileName, error);
        throw std::runtime_error("FileWriter '" + fileName + "': " + QorLib::systemErrorText(error));
    }
    // The rename itself reports a taken name, so there is no gap between a check and the move in
    // which another file could appear.
    const int error = QorLib::renameNoReplace(temporary.string(), fileName);
    if (error == EEXIST || error == ENOTEMPTY)
        throw std::runtime_error("The output " + fileName +
                                 " already exists; it is not replaced. Name another output file.");
    if (error != 0)
        throwWriteError(fileName, error);
}

void buildLookFile(const std::vector<std::string>& lutPaths, const std::vector<std::string>& colorSpaces,
                   const std::vector<std::string>& designKeys,
                   const std::vector<std::string>& designDataPaths, const std::string& lookNote,
                   const std::string& outputName) {
    QorLib::initialize(nullptr);
    // Also runs when a later step throws, so initialize is matched on every way out.
    QorLib::ScopeGuard uninitialize([] { QorLib::uninitialize(); });
    const std::vector<std::uint8_t> bytes =
        createLookFile(lutPaths, colorSpaces, designKeys, designDataPaths, lookNote);
    // The format is read from the finished bytes, so a wrong extension in the requested name is
    // refused only after the look has been built.
    const std::string extension = extensionFromFormat(QorLib::Look::LookFile::lookFileFormat(bytes));
    const std::string fileName = outputFileName(outputName, extension);
    // The look is built from files that must survive it.
    for (const std::vector<std::string>* inputs : {&lutPaths, &designDataPaths})
        for (const std::string& input : *inputs)
            if (!input.empty() && isSameFile(fileName, input))
                throw std::runtime_error("The output " + fileName + " is the input " + input +
                                         "; it is not replaced. Name another output file.");
    // The rename would refuse an existing input as well; the comparison above comes first to say
    // which input was named.
    writeLookFile(fileName, bytes);
    if (!gQuiet)
        std::cout << "\nCreated ZORV Look File " << fileName << "\n";
}

} // namespace Lookpack
