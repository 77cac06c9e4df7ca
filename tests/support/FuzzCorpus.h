// The committed inputs the fuzz targets once failed on (tests/fuzz/corpus/<target>/), for the tests that
// replay them through the same entries the targets use.
#pragma once

#include "Fixtures.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace kbtest {

// Under the source folder, else above the folder the test runs in (the build folder lies inside the source
// tree); empty when neither holds it.
inline std::filesystem::path fuzzCorpusRoot() {
    const std::filesystem::path inside = std::filesystem::path("tests") / "fuzz" / "corpus";
    if (std::filesystem::is_directory(sourceDir() / inside))
        return sourceDir() / inside;
    for (auto dir = std::filesystem::current_path(); !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::is_directory(dir / inside))
            return dir / inside;
        if (dir == dir.root_path())
            break;
    }
    return {};
}

// The files of one target's corpus folder, in name order.
inline std::vector<std::filesystem::path> fuzzCorpus(const char* target) {
    std::vector<std::filesystem::path> files;
    const auto dir = fuzzCorpusRoot() / target;
    if (std::filesystem::is_directory(dir))
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace kbtest
