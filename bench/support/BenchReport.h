// Shared by the benchmark programs: best-of-runs timing, and the one line that sets our figure beside the
// peer's with the ratio. Every benchmark gives the ratio the same way: our time over the peer's, so that
// lower is better and 1 is parity; the line says so.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

// "ours/peer 1.23 (lower is better)": the ratio as every benchmark prints it.
inline std::string ratioText(double oursSeconds, double peerSeconds) {
    char text[64];
    std::snprintf(text, sizeof text, "ours/peer %.3g (lower is better)", oursSeconds / peerSeconds);
    return text;
}

// The best and the median of a set of timings.
struct Samples {
    std::vector<double> seconds;
    void add(double s) { seconds.push_back(s); }
    double best() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
    double median() const {
        if (seconds.empty())
            return 0;
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// `runs` rounds of our work and the peer's, alternating which goes first so that neither always runs on a
// warmer cache or a cooler processor; each side's timings collected.
template <class Ours, class Peer>
void alternate(int runs, Samples& ours, Samples& peer, Ours&& oursWork, Peer&& peerWork) {
    for (int i = 0; i < std::max(1, runs); ++i) {
        if (i % 2 == 0) {
            auto start = Clock::now();
            oursWork();
            ours.add(secondsSince(start));
            start = Clock::now();
            peerWork();
            peer.add(secondsSince(start));
        } else {
            auto start = Clock::now();
            peerWork();
            peer.add(secondsSince(start));
            start = Clock::now();
            oursWork();
            ours.add(secondsSince(start));
        }
    }
}

// "<what>: <ours> <rate> <unit>/s (<s>)   <peer> <rate> <unit>/s (<s>)   ours/peer <our time / peer time>
// (lower is better)", where both did `amount` units of work.
inline void reportRate(const std::string& what, const std::string& ours, double oursSeconds,
                       const std::string& peer, double peerSeconds, double amount, const std::string& unit) {
    std::printf("%s: %s %.1f %s/s (%.4f s)   %s %.1f %s/s (%.4f s)   %s\n", what.c_str(), ours.c_str(),
                amount / oursSeconds, unit.c_str(), oursSeconds, peer.c_str(), amount / peerSeconds,
                unit.c_str(), peerSeconds, ratioText(oursSeconds, peerSeconds).c_str());
}

// "<what>: <ours> <time> <unit>   <peer> <time> <unit>   ours/peer <our time / peer time> (lower is better)",
// times per item given in `unit` ("us", "ms").
inline void reportTime(const std::string& what, const std::string& ours, double oursSeconds,
                       const std::string& peer, double peerSeconds, const std::string& unit) {
    const double scale = unit == "ms" ? 1e3 : unit == "us" ? 1e6 : 1.0;
    std::printf("%s: %s %.3f %s   %s %.3f %s   %s\n", what.c_str(), ours.c_str(), oursSeconds * scale,
                unit.c_str(), peer.c_str(), peerSeconds * scale, unit.c_str(),
                ratioText(oursSeconds, peerSeconds).c_str());
}

} // namespace kbbench
