// Replays every input qor-cmd's fuzz targets once failed on (tests/fuzz/corpus/<target>/) through the same
// entries the targets use, so the ordinary test run keeps them fixed; the sanitizer build sees each read.
#include "QorCmdFuzzEntries.h"

#include "FuzzCorpus.h"
#include "TempDir.h"

#include <gtest/gtest.h>

TEST(QorCmdFuzzCorpus, EveryPastFindingRunsThroughItsTarget) {
    struct Target {
        const char* name;
        int (*entry)(const uint8_t*, size_t);
    };
    for (const Target& t : {Target{"job", qorcmdfuzz::jobOrOverrides}, Target{"dump", qorcmdfuzz::dump}}) {
        for (const auto& file : kbtest::fuzzCorpus(t.name)) {
            SCOPED_TRACE(file.string());
            const std::string bytes = kbtest::readFile(file);
            EXPECT_EQ(t.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        }
    }
}
