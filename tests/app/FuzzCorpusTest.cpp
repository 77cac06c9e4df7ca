// Replays every input Kestrelbay's fuzz targets once failed on (tests/fuzz/corpus/<target>/) through the
// same entries the targets use, so the ordinary test run keeps them fixed; the sanitizer build sees each
// read.
#include "AppFuzzEntries.h"

#include "FuzzCorpus.h"
#include "TempDir.h"

#include <gtest/gtest.h>

TEST(AppFuzzCorpus, EveryPastFindingRunsThroughItsTarget) {
    struct Target {
        const char* name;
        int (*entry)(const uint8_t*, size_t);
    };
    size_t replayed = 0;
    for (const Target& t :
         {Target{"cube", appfuzz::cube}, Target{"sidecar", appfuzz::sidecar},
          Target{"image-header", appfuzz::imageHeader}, Target{"settings", appfuzz::settings}}) {
        for (const auto& file : kbtest::fuzzCorpus(t.name)) {
            SCOPED_TRACE(file.string());
            const std::string bytes = kbtest::readFile(file);
            EXPECT_EQ(t.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no corpus found from " << std::filesystem::current_path();
}
