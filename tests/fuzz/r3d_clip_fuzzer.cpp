// libFuzzer target: the bytes as the clip r3d-bridge is asked about, through the program's own request
// handling (metadata, then a preview of frame 0), with the stand-in SDK's decoder library. The program's
// source is compiled in here with its entry point renamed; its replies go to standard output (run with
// -close_fd_mask=1 to keep them off the terminal).
#define main r3dBridgeMain
#include "../../r3d-bridge/main.cpp"
#undef main

#include "FuzzScratch.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

int request(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return r3dBridgeMain(static_cast<int>(args.size()), argv.data());
}

} // namespace

// Every request starts and shuts down the SDK, which loads and unloads the decoder library. Held here for
// the whole run, the library stays mapped: its coverage counters are cleared before every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::dlopen(KB_R3D_LIBRARY_DIR "/REDR3D.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kbtest::FuzzScratch folder("kb-fuzz-r3d-");
    const std::string clip = (folder.path() / "A001.R3D").string(),
                      preview = (folder.path() / "preview.bmp").string();
    std::ofstream(clip, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    request({"r3d-bridge", "metadata", KB_R3D_LIBRARY_DIR, clip});
    request({"r3d-bridge", "preview", KB_R3D_LIBRARY_DIR, clip, "0", preview});
    std::filesystem::remove(preview);
    return 0;
}
