// Replays every input the MXF fuzz targets once failed on (tests/fuzz/corpus/<target>/) through the same
// entries the targets use, so the ordinary test run keeps them fixed; the sanitizer build sees each read.
#include "FuzzEntries.h"

#include "FuzzCorpus.h"
#include "MxfTestSource.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(FuzzCorpus, EveryPastFindingRunsThroughItsTarget) {
    // The targets' own configuration, which the other tests of the program must not inherit.
    const mxftest::LibraryConfig library(mxffuzz::kLibraryConfig);
    ASSERT_EQ(library.result(), ZORVMXF_OK);
    struct Target {
        const char* name;
        int (*entry)(const uint8_t*, size_t);
    };
    size_t replayed = 0;
    for (const Target& t :
         {Target{"open", mxffuzz::openReadRecover}, Target{"stream", mxffuzz::feedStream}}) {
        for (const auto& file : kbtest::fuzzCorpus(t.name)) {
            SCOPED_TRACE(file.string());
            const std::string bytes = kbtest::readFile(file);
            EXPECT_EQ(t.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no corpus found from " << std::filesystem::current_path();
}
