// Plans the frames a temporal transform chain must be fed before a target frame, and checks the read order.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace QorLib::Sdk {

// Continuing playback in the same direction needs no extra frames; the first frame after a
// configuration, a jump or a turn is preceded by four, walked towards the target and turned at the
// clip's ends. Keeps no lock: the render chain guards it with its read mutex.
class ZorvRawPrechargeCalculator {
public:
    static constexpr std::uint64_t noFrame = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint32_t forwards = 1;
    static constexpr std::uint32_t backwards = 2;

    // Replaces `precharges` with the frames to feed before `target`, used from the back.
    void recalcPrecharges(std::uint64_t target);

    // Every frame actually read, precharge or target, in reading order. A frame out of plan throws
    // UNKNOWN_ERROR and leaves the state as it was.
    void push(std::uint64_t frame);

    // At every configuration of the transform chain.
    void configure(std::uint64_t sourceFrameCount, bool temporal);

    // Before each target frame of a request: turns or jumps the plan when the target is not the frame
    // expected next. The caller then reads `precharges` from the back, then the target.
    void planTarget(std::uint64_t target);

    std::vector<std::uint64_t> precharges;
    std::uint64_t expectedFrame = noFrame;
    std::uint64_t frameCount = 0;
    std::uint32_t direction = forwards;
    bool enabled = false;
};

} // namespace QorLib::Sdk
