// Finds the EXR module beside the running program and opens it.
//
// Programs sit in bin/ (the build's tests/ and bench/ likewise) or in libexec/kestrelbay/, the module
// in lib/kestrelbay/ of the same tree, in the build tree as in the installed one. The program's own
// file is the anchor (/proc/self/exe), not the working folder nor the environment. Where neither
// place has the module its bare file name is opened, which the dynamic loader looks for in its own
// places and, failing that, names in its reason.
#include "Utils/ExrLibrary.h"

#include "Output/ExrModule.h"
#include "Result.h"
#include "Utils/SharedLibrary.h"

#include <atomic>
#include <filesystem>
#include <string>

#ifndef KB_EXR_MODULE_FILE
#define KB_EXR_MODULE_FILE "qorlib_openexr.so"
#endif

namespace QorLib::Exr {

namespace {

namespace fs = std::filesystem;

struct Loaded {
    Output::ExrWriterEntry makeWriter = nullptr;
    std::string error;
};

std::atomic<bool> opened{false};

std::string modulePath() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const char* up : {"..", "../.."}) {
            const fs::path candidate =
                (program.parent_path() / up / "lib/kestrelbay" / KB_EXR_MODULE_FILE).lexically_normal();
            if (fs::is_regular_file(candidate, ec))
                return candidate.string();
        }
    }
    return KB_EXR_MODULE_FILE;
}

Loaded load() {
    Loaded loaded;
    try {
        const std::string path = modulePath();
        void* const handle = SharedLibrary::open(path.c_str(), "EXR module");
        loaded.makeWriter = reinterpret_cast<Output::ExrWriterEntry>(
            SharedLibrary::resolve(handle, "EXR module (" + path + ")", Output::kExrWriterEntryName));
        opened = true;
    } catch (const ErrorValue& e) {
        loaded.error = e.msg();
    }
    return loaded;
}

} // namespace

std::unique_ptr<Output::IClipFileWriter> makeWriter(std::string_view path, std::string_view codec) {
    static const Loaded loaded = load();
    if (!loaded.error.empty())
        QORLIB_THROW(ErrorCode::NOT_FOUND, loaded.error);
    return std::unique_ptr<Output::IClipFileWriter>(loaded.makeWriter(path, codec));
}

bool loaded() {
    return opened;
}

} // namespace QorLib::Exr
