// Test helper: collects what the library logs while a scope is alive.
#pragma once

#include "Logger.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QorLib::Testing {

// Installs itself as the global log listener while it lives and keeps each message with its level,
// in arrival order, for contains to search by substring.
class LogCapture : public ILogListener {
public:
    LogCapture() { setGlobalLogListener(this); }
    // Sets null, not a listener registered earlier, so two captures should not overlap.
    ~LogCapture() override { setGlobalLogListener(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void log(LogLevel level, const char* message, const char*, std::int32_t) override {
        lines.emplace_back(level, message);
    }
    bool contains(LogLevel level, const std::string& text) const {
        for (const auto& [l, m] : lines)
            if (l == level && m.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::pair<LogLevel, std::string>> lines;
};

} // namespace QorLib::Testing
