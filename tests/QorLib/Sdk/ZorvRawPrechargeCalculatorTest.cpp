// Precharge planning: reads before each target after configuration, jumps and turns; out-of-plan reads.
#include "Metadata/Sdk/ZorvRawPrechargeCalculator.h"
#include "../ErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace QorLib;
using QorLib::Sdk::ZorvRawPrechargeCalculator;
using QorLib::Testing::catchError;
using Frames = std::vector<std::uint64_t>;

namespace {

// Reads one target the way the render chain does: the planned precharges from the back, then the target.
Frames readTarget(ZorvRawPrechargeCalculator& calculator, std::uint64_t target) {
    // Planning has to come first, since it sets the precharges that belong to this target. The
    // list is stored nearest to the target first: for target 50 it is 49, 48, 47, 46, so walking
    // it from the back gives the read order 46 to 49.
    calculator.planTarget(target);
    Frames reads(calculator.precharges.rbegin(), calculator.precharges.rend());
    reads.push_back(target);
    for (auto frame : reads) {
        // push throws when the frame isn't the next one in the plan, so a wrong order fails here
        // and not just in the caller's comparison.
        calculator.push(frame);
    }
    return reads;
}

} // namespace

TEST(ZorvRawPrechargeCalculatorTest, ReadsBeforeEachTargetOfARequest) {
    struct Case {
        const char* name;
        std::uint64_t frameCount;
        Frames targets;
        std::vector<Frames> reads;
    };
    // A target that doesn't continue the current direction gets four precharges, read so that they
    // lead up to it. When the walk away from the target meets the end of the clip it turns round:
    // from 2 it goes 1, 0, 1, 2, which reads as 2, 1, 0, 1 and then the target 2.
    const Case cases[] = {
        {"first frame after configuration", 100, {0, 1}, {{4, 3, 2, 1, 0}, {1}}},
        {"jump forwards, then continue", 100, {50, 51}, {{46, 47, 48, 49, 50}, {51}}},
        {"walk turns at the first frame", 100, {2}, {{2, 1, 0, 1, 2}}},
        {"last frame plays backwards", 100, {99, 98}, {{95, 96, 97, 98, 99}, {98}}},
        {"turn to backwards", 200, {100, 99, 98}, {{96, 97, 98, 99, 100}, {103, 102, 101, 100, 99}, {98}}},
        {"turn back to forwards",
         200,
         {100, 99, 100},
         {{96, 97, 98, 99, 100}, {103, 102, 101, 100, 99}, {96, 97, 98, 99, 100}}},
        {"backwards walk turns at the last frame",
         100,
         {99, 97},
         {{95, 96, 97, 98, 99}, {97, 98, 99, 98, 97}}},
        {"one-frame clip has nothing to prime with", 1, {0, 0}, {{0}, {0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One calculator serves all targets of a case, because the reads for a target depend on
        // where the one before it ended; a new case starts afresh.
        ZorvRawPrechargeCalculator calculator;
        calculator.configure(c.frameCount, true);
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            // reads is indexed by target, so both lists of a case need the same length.
            EXPECT_EQ(readTarget(calculator, c.targets[i]), c.reads[i]) << "target " << c.targets[i];
        }
    }
}

TEST(ZorvRawPrechargeCalculatorTest, ConfigurationPlansTheFirstFrame) {
    ZorvRawPrechargeCalculator calculator;
    EXPECT_EQ(calculator.expectedFrame, ZorvRawPrechargeCalculator::noFrame);
    calculator.configure(100, true);
    // Nothing lies before frame 0, so its precharges come from the frames after it, nearest first.
    EXPECT_EQ(calculator.precharges, (Frames{1, 2, 3, 4}));
    EXPECT_EQ(calculator.expectedFrame, 0u);

    // Planning for the last frame replaces the earlier list and takes the frames before it.
    calculator.recalcPrecharges(99);
    EXPECT_EQ(calculator.precharges, (Frames{98, 97, 96, 95}));
}

TEST(ZorvRawPrechargeCalculatorTest, ReadsOutOfPlanFailAndKeepThePlan) {
    ZorvRawPrechargeCalculator calculator;
    calculator.configure(100, true);
    calculator.planTarget(50);
    // The plan for 50 starts with 46, so 47 is refused although it is a precharge of the same
    // target.
    const auto precharge = catchError([&] { calculator.push(47); });
    EXPECT_EQ(precharge.errorCode(), ErrorCode::UNKNOWN_ERROR);
    EXPECT_STREQ(precharge.msg(), "Internal: Invalid precharge push frameNr");
    EXPECT_EQ(calculator.precharges, (Frames{49, 48, 47, 46}));

    for (std::uint64_t frame : {46, 47, 48, 49, 50}) {
        calculator.push(frame);
    }
    // With 50 pushed the plan is used up and 51 is due. 52 now fails with the text for a target
    // frame, not the one for a precharge, and 51 stays expected.
    const auto target = catchError([&] { calculator.push(52); });
    EXPECT_EQ(target.errorCode(), ErrorCode::UNKNOWN_ERROR);
    EXPECT_STREQ(target.msg(), "Internal: Invalid frame push frameNr");
    EXPECT_EQ(calculator.expectedFrame, 51u);

    // A jump corrects the plan; jumping below the expected frame plays backwards.
    EXPECT_EQ(readTarget(calculator, 10), (Frames{14, 13, 12, 11, 10}));
}

TEST(ZorvRawPrechargeCalculatorTest, DisabledCalculatorPlansNothingAndAcceptsAnyFrame) {
    ZorvRawPrechargeCalculator calculator;
    // The plan of an earlier temporal configuration must not survive into a non-temporal one.
    calculator.configure(100, true);
    calculator.configure(100, false);
    EXPECT_EQ(calculator.expectedFrame, ZorvRawPrechargeCalculator::noFrame);
    // Without planning the target is read alone, and the pushes after it may come in any order.
    EXPECT_EQ(readTarget(calculator, 50), (Frames{50}));
    EXPECT_NO_THROW(calculator.push(7));
    EXPECT_NO_THROW(calculator.push(3));
}
