// Replays every input QorLib's fuzz targets once failed on (tests/fuzz/corpus/<target>/) through the same
// entries the targets use, so the ordinary test run keeps them fixed; the sanitizer build sees each read.
#include "QorLibFuzzEntries.h"

#include "FuzzCorpus.h"
#include "TempDir.h"

#include <gtest/gtest.h>

TEST(QorLibFuzzCorpus, EveryPastFindingRunsThroughItsTarget) {
    struct Target {
        const char* name;
        int (*entry)(const uint8_t*, size_t);
    };
    size_t replayed = 0;
    for (const Target& t : {Target{"quicktime", qorfuzz::quicktime}, Target{"cvr", qorfuzz::cvr},
                            Target{"look", qorfuzz::look}, Target{"hde", qorfuzz::hde}}) {
        for (const auto& file : kbtest::fuzzCorpus(t.name)) {
            SCOPED_TRACE(file.string());
            const std::string bytes = kbtest::readFile(file);
            EXPECT_EQ(t.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no corpus found from " << std::filesystem::current_path();
}
