// Shared by the MXF reading benchmarks: what ffprobe says a clip's video packets are.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/RunProcess.h"

namespace kbbench {

// Folds one picture size into a running FNV-1a hash of the sizes in frame order. `F` is a
// benchmark's own tally with a `sizeHash` member.
template <class F>
void hashSize(F& f, unsigned long long size) {
    f.sizeHash = (f.sizeHash ^ size) * 1099511628211ull;
}

// Fills `frames`, `pictureBytes` and `sizeHash` of `f` from ffprobe's list of the first video
// stream's packets: the figures our reader must find. False when ffprobe fails or lists none.
template <class F>
bool probeVideoPackets(const std::string& path, F& f) {
    std::string sizes;
    if (timedRun({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size", "-of",
                  "csv=p=0", path},
                 &sizes) < 0)
        return false;
    for (const char* p = sizes.c_str(); *p;) {
        char* end = nullptr;
        const unsigned long long size = std::strtoull(p, &end, 10);
        if (end == p)
            break;
        ++f.frames;
        f.pictureBytes += size;
        hashSize(f, size);
        p = end + std::strspn(end, "\r\n");
    }
    return f.frames > 0;
}

} // namespace kbbench
