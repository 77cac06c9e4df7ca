// Shared by the benchmark programs: best-of-runs timing, and the one line that sets our figure beside the
// peer's with the ratio (the peer's time over ours: above 1 means ours is faster).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace kbbench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The shortest of `runs` timed calls of `work`, in seconds.
template <class Work> double bestSeconds(int runs, Work&& work) {
    double best = 1e300;
    for (int i = 0; i < std::max(1, runs); ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

// "<what>: <ours> <rate> <unit>/s (<s>)   <peer> <rate> <unit>/s (<s>)   ratio <peer time / our time>", where
// both did `amount` units of work.
inline void reportRate(const std::string& what, const std::string& ours, double oursSeconds,
                       const std::string& peer, double peerSeconds, double amount, const std::string& unit) {
    std::printf("%s: %s %.1f %s/s (%.4f s)   %s %.1f %s/s (%.4f s)   ratio %.3g\n", what.c_str(),
                ours.c_str(), amount / oursSeconds, unit.c_str(), oursSeconds, peer.c_str(),
                amount / peerSeconds, unit.c_str(), peerSeconds, peerSeconds / oursSeconds);
}

// "<what>: <ours> <time> <unit>   <peer> <time> <unit>   ratio <peer time / our time>", times per item given
// in `unit` ("us", "ms").
inline void reportTime(const std::string& what, const std::string& ours, double oursSeconds,
                       const std::string& peer, double peerSeconds, const std::string& unit) {
    const double scale = unit == "ms" ? 1e3 : unit == "us" ? 1e6 : 1.0;
    std::printf("%s: %s %.3f %s   %s %.3f %s   ratio %.3g\n", what.c_str(), ours.c_str(), oursSeconds * scale,
                unit.c_str(), peer.c_str(), peerSeconds * scale, unit.c_str(), peerSeconds / oursSeconds);
}

} // namespace kbbench
