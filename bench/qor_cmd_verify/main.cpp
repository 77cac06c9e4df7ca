// `qor-cmd verify` of a raw camera clip with stored frame checksums (default 160 frames of 4096 x 2160,
// about 2 GB), warm in the page cache, timed as a whole process next to `cat FILE > /dev/null`; best of
// several runs each. Fails when a verify run does not pass, when the tampered clip is not caught, or when
// `cat` fails.
//
// bench_qor_cmd_verify [frames [runs]]   defaults: 160 frames, 5 runs
#include "support/BenchReport.h"
#include "support/CatFiles.h"
#include "support/QorCmdClip.h"
#include "support/RunProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 160;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const kbbench::ScratchFolder folder("bench_qor_cmd_verify");
    const std::string clip = folder.file("A001C001.mxf");
    if (!kbbench::makeRawClip(clip, frames)) {
        std::fprintf(stderr, "could not write the clip\n");
        return 1;
    }
    const double bytes = kbbench::fileBytes(clip);
    const auto verify = kbbench::qorCmd(folder, {"verify", clip});

    bool ok = kbbench::catAll({clip}); // into page cache
    const double peer = kbbench::bestSeconds(runs, [&] { ok = kbbench::catAll({clip}) && ok; });
    const double ours = kbbench::bestSeconds(runs, [&] { ok = kbbench::run(verify) == 0 && ok; });
    if (!ok) {
        std::fprintf(stderr, "verify did not pass, or cat failed\n");
        return 1;
    }

    // A verify that passes everything would be fast too: one flipped bit in the last frame must fail it.
    const std::string tampered = folder.file("A001C002.mxf");
    if (kbbench::run({KB_MAKE_MXF_CLIP, tampered, "--width", "64", "--height", "32", "--frames", "8",
                      "--flip-frame", "7"}) != 0 ||
        kbbench::run(kbbench::qorCmd(folder, {"verify", tampered})) == 0) {
        std::fprintf(stderr, "verify passed a clip with a flipped bit\n");
        return 1;
    }

    // What a program start costs apart from the bytes: the same run over a one-frame clip. Taken from
    // both sides, it leaves the rate at which each goes through the clip.
    const std::string single = folder.file("A001C003.mxf");
    if (!kbbench::makeRawClip(single, 1)) {
        std::fprintf(stderr, "could not write the one-frame clip\n");
        return 1;
    }
    const auto verifySingle = kbbench::qorCmd(folder, {"verify", single});
    kbbench::Samples oursStarts, peerStarts;
    kbbench::alternate(
        std::max(runs, 9), oursStarts, peerStarts, [&] { ok = kbbench::run(verifySingle) == 0 && ok; },
        [&] { ok = kbbench::catAll({single}) && ok; });
    const double oursStart = oursStarts.best(), peerStart = peerStarts.best();
    if (!ok) {
        std::fprintf(stderr, "verify of the one-frame clip did not pass\n");
        return 1;
    }
    const double singleBytes = kbbench::fileBytes(single);

    const std::string what = "qor-cmd verify of " + std::to_string(frames) +
                             " 4096x2160 raw frames, best of " + std::to_string(runs);
    kbbench::reportRate(what, "qor-cmd", ours, "cat", peer, bytes / 1e6, "MB");
    kbbench::reportRate(what + ", less a one-frame run", "qor-cmd", std::max(1e-6, ours - oursStart), "cat",
                        std::max(1e-6, peer - peerStart), (bytes - singleBytes) / 1e6, "MB");
    kbbench::reportTime("qor-cmd verify of a one-frame clip against cat of it, the program start (best of " +
                            std::to_string(oursStarts.seconds.size()) + " alternated; medians " +
                            std::to_string(oursStarts.median() * 1e3).substr(0, 5) + " and " +
                            std::to_string(peerStarts.median() * 1e3).substr(0, 5) + " ms)",
                        "qor-cmd", oursStart, "cat", peerStart, "ms");
    return 0;
}
