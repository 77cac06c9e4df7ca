// The `cat` peer of the signature benchmarks: one `cat` process over the files, output to /dev/null.
#pragma once

#include "support/RunProcess.h"

#include <string>
#include <vector>

namespace kbbench {

// True when cat read every file and exited with 0.
inline bool catAll(const std::vector<std::string>& files) {
    std::vector<std::string> argv{"cat"};
    argv.insert(argv.end(), files.begin(), files.end());
    return run(argv) == 0;
}

} // namespace kbbench
