// Precharge planning for temporal transform chains.
#include "Metadata/Sdk/ZorvRawPrechargeCalculator.h"

#include "Result.h"

namespace QorLib::Sdk {

namespace {

constexpr int prechargeFrames = 4;

} // namespace

void ZorvRawPrechargeCalculator::recalcPrecharges(std::uint64_t target) {
    precharges.clear();
    // A one-frame clip has no neighbour to prime with: every step would leave the clip and its read
    // would fail, so the chain gets the frame alone.
    if (frameCount < 2) {
        return;
    }
    const std::uint64_t last = frameCount - 1;
    bool up = target == 0 || (direction != forwards && target != last);
    std::uint64_t position = target;
    for (int i = 0; i < prechargeFrames; ++i) {
        if (i > 0) {
            if (position == 0) {
                up = true;
            } else if (position == last) {
                up = false;
            }
        }
        position = up ? position + 1 : position - 1;
        precharges.push_back(position);
    }
}

void ZorvRawPrechargeCalculator::push(std::uint64_t frame) {
    if (!enabled) {
        return;
    }
    if (!precharges.empty()) {
        if (frame != precharges.back()) {
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Internal: Invalid precharge push frameNr");
        }
        precharges.pop_back();
        return;
    }
    if (frame != expectedFrame) {
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Internal: Invalid frame push frameNr");
    }
    if (frame == 0) {
        direction = forwards;
        expectedFrame = 1;
    } else if (frame == frameCount - 1) {
        direction = backwards;
        expectedFrame = frame - 1;
    } else {
        expectedFrame = direction == forwards ? frame + 1 : frame - 1;
    }
}

void ZorvRawPrechargeCalculator::configure(std::uint64_t sourceFrameCount, bool temporal) {
    frameCount = sourceFrameCount;
    enabled = temporal;
    expectedFrame = noFrame;
    // A plan left from an earlier temporal configuration would be read before every frame of a chain
    // that no longer needs it, and never used up, since push ignores frames while disabled.
    precharges.clear();
    if (enabled) {
        direction = forwards;
        expectedFrame = 0;
        recalcPrecharges(0);
    }
}

void ZorvRawPrechargeCalculator::planTarget(std::uint64_t target) {
    if (!enabled || target == expectedFrame) {
        return;
    }
    if (target == 0) {
        direction = forwards;
    } else if (target == frameCount - 1) {
        direction = backwards;
    } else if (static_cast<std::int64_t>(target) < static_cast<std::int64_t>(expectedFrame)) {
        direction = backwards;
    } else {
        direction = forwards;
    }
    expectedFrame = target;
    recalcPrecharges(target);
}

} // namespace QorLib::Sdk
