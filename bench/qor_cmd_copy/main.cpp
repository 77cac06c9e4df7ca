// `qor-cmd copy` of a raw camera clip (default 48 frames of 4096 x 2160, about 640 MB), warm in the page
// cache, timed as a whole process next to `cp` of the same file. Both write a new file each run (the last
// copy is removed first), the two alternate run by run so that a change of machine load falls on both, and
// the line gives our time over cp's (lower is better) for the best and for the median run. Fails when a copy
// fails or when `qor-cmd verify clip copy` does not find our last copy equal to its source.
//
// bench_qor_cmd_copy [frames [runs]]   defaults: 48 frames, 7 runs each
#include "support/BenchReport.h"
#include "support/CatFiles.h"
#include "support/QorCmdClip.h"
#include "support/RunProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 48;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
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

    bool ok = kbbench::catAll({clip}); // into page cache
    const auto timeCp = [&] {
        std::filesystem::remove(peerCopy);
        const auto start = kbbench::Clock::now();
        ok = kbbench::run({"cp", clip, peerCopy}) == 0 && ok;
        return kbbench::secondsSince(start);
    };
    const auto timeOurs = [&] {
        std::filesystem::remove(ourCopy);
        const auto start = kbbench::Clock::now();
        ok = kbbench::run(copy) == 0 && ok;
        return kbbench::secondsSince(start);
    };
    timeCp(); // one untimed run each: first-run effects (program loading, allocation of the new files)
    timeOurs();
    std::vector<double> peer, ours;
    for (int i = 0; i < runs; ++i) {
        // Alternating which goes first evens out the cost of freeing the other's removed copy.
        if (i % 2 == 0) {
            peer.push_back(timeCp());
            ours.push_back(timeOurs());
        } else {
            ours.push_back(timeOurs());
            peer.push_back(timeCp());
        }
    }
    std::filesystem::remove(peerCopy);
    if (!ok) {
        std::fprintf(stderr, "a copy failed\n");
        return 1;
    }
    if (kbbench::run(kbbench::qorCmd(folder, {"verify", clip, ourCopy})) != 0) {
        std::fprintf(stderr, "the copy does not verify equal to its source\n");
        return 1;
    }

    const double bestOurs = *std::min_element(ours.begin(), ours.end());
    const double bestPeer = *std::min_element(peer.begin(), peer.end());
    const double mb = bytes / 1e6;
    std::printf(
        "qor-cmd copy against cp, %d 4096x2160 raw frames (%.0f MB) from page cache, %d alternated runs "
        "each: qor-cmd best %.4f s (%.0f MB/s), median %.4f s   cp best %.4f s (%.0f MB/s), median %.4f s"
        "   ours/cp (lower is better): best %.3f, median %.3f\n",
        frames, mb, runs, bestOurs, mb / bestOurs, median(ours), bestPeer, mb / bestPeer, median(peer),
        bestOurs / bestPeer, median(ours) / median(peer));
    return 0;
}
