// Replays every input the MXF fuzz targets once failed on (tests/fuzz/corpus/<target>/) through the same
// entries the targets use, so the ordinary test run keeps them fixed; the sanitizer build sees each read.
#include "FuzzEntries.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The committed corpus: under the source folder the environment names, else above the folder the test runs
// in (the build folder lies inside the source tree).
std::filesystem::path corpusRoot() {
    const std::filesystem::path inside = std::filesystem::path("tests") / "fuzz" / "corpus";
    if (std::filesystem::is_directory(kbtest::sourceDir() / inside))
        return kbtest::sourceDir() / inside;
    for (auto dir = std::filesystem::current_path(); !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::is_directory(dir / inside))
            return dir / inside;
        if (dir == dir.root_path())
            break;
    }
    return {};
}

std::vector<std::filesystem::path> corpus(const char* target) {
    std::vector<std::filesystem::path> files;
    const auto dir = corpusRoot() / target;
    if (std::filesystem::is_directory(dir))
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    return files;
}

} // namespace

TEST(FuzzCorpus, EveryPastFindingRunsThroughItsTarget) {
    struct Target {
        const char* name;
        int (*entry)(const uint8_t*, size_t);
    };
    size_t replayed = 0;
    for (const Target& t :
         {Target{"open", mxffuzz::openReadRecover}, Target{"stream", mxffuzz::feedStream}}) {
        for (const auto& file : corpus(t.name)) {
            SCOPED_TRACE(file.string());
            const std::string bytes = kbtest::readFile(file);
            EXPECT_EQ(t.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no corpus found from " << std::filesystem::current_path();
}
