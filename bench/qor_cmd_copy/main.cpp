// `qor-cmd copy` of a raw camera clip (default 160 frames of 4096 x 2160, about 2 GB), warm in the page
// cache, timed as a whole process next to `cp` of the same file; best of several runs each, every copy
// removed before the next run. Fails when a copy fails or when `qor-cmd verify clip copy` does not find
// the last copy equal to its source.
//
// bench_qor_cmd_copy [frames [runs]]   defaults: 160 frames, 5 runs
#include "support/BenchReport.h"
#include "support/CatFiles.h"
#include "support/QorCmdClip.h"
#include "support/RunProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 160;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const kbbench::ScratchFolder folder("bench_qor_cmd_copy");
    const std::string clip = folder.file("A001C001.mxf");
    const std::string ourCopy = folder.file("ours.mxf");
    const std::string peerCopy = folder.file("peer.mxf");
    if (!kbbench::makeRawClip(clip, frames)) {
        std::fprintf(stderr, "could not write the clip\n");
        return 1;
    }
    const double bytes = kbbench::fileBytes(clip);
    const auto copy = kbbench::qorCmd(folder, {"copy", clip, "--output", ourCopy});

    // Each run writes a new file, as a real copy does: neither side overwrites pages it already owns.
    bool ok = kbbench::catAll({clip}); // into page cache
    const double peer = kbbench::bestSeconds(runs, [&] {
        std::filesystem::remove(peerCopy);
        ok = kbbench::run({"cp", clip, peerCopy}) == 0 && ok;
    });
    std::filesystem::remove(peerCopy);
    const double ours = kbbench::bestSeconds(runs, [&] {
        std::filesystem::remove(ourCopy);
        ok = kbbench::run(copy) == 0 && ok;
    });
    if (!ok) {
        std::fprintf(stderr, "a copy failed\n");
        return 1;
    }
    if (kbbench::run(kbbench::qorCmd(folder, {"verify", clip, ourCopy})) != 0) {
        std::fprintf(stderr, "the copy does not verify equal to its source\n");
        return 1;
    }

    kbbench::reportRate("qor-cmd copy of " + std::to_string(frames) + " 4096x2160 raw frames, best of " +
                            std::to_string(runs),
                        "qor-cmd", ours, "cp", peer, bytes / 1e6, "MB");
    return 0;
}
