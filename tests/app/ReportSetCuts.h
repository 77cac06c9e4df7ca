// Report sets cut off part way, in this process, for the tests of their journal and recovery: after
// the n-th step that changes the disk, stopped as a killed process would be, or failed as by a disk
// error; and recoveries killed in turn after each of their steps.
#pragma once

#include "Services/Reports/ReportFolderRecovery.h"
#include "Services/Reports/ReportSetJournal.h"
#include "Support/ReportFileError.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kbtest {

// While it lives, the steps of report sets and recoveries are counted; at the `at`-th the set or the
// recovery is cut off as `how` says.
class StepCut {
public:
    enum class How { none, kill, fail };

    explicit StepCut(long at = 0, How how = How::none) : StepCut(at, {}, how) {}
    // At the first step of that name.
    StepCut(std::string name, How how) : StepCut(0, std::move(name), how) {}
    ~StepCut() { kb::ReportSetJournal::setStepHook({}); }
    StepCut(const StepCut&) = delete;
    StepCut& operator=(const StepCut&) = delete;

    std::vector<std::string> steps;

private:
    StepCut(long at, std::string name, How how) {
        kb::ReportSetJournal::setStepHook(
            [this, at, name, how](std::string_view step, const std::filesystem::path&) {
                steps.emplace_back(step);
                const bool here = name.empty()
                                      ? long(steps.size()) == at
                                      : step == name && std::count(steps.begin(), steps.end(), name) == 1;
                if (!here)
                    return false;
                if (how == How::fail)
                    throw kb::ReportFileError(kb::ReportFileError::Code::fileWriteUnknown,
                                              "Could not write the disk: Input/output error");
                return how == How::kill;
            });
    }
};

// The notices of recoveries and of staging folders being cleared, while it lives.
class NoticeLog {
public:
    NoticeLog() {
        kb::ReportFolderRecovery::setNoticeHandler([this](const kb::ReportFolderRecovery::Notice& notice) {
            std::lock_guard lock(mutex_);
            messages_.push_back(notice.message);
        });
    }
    ~NoticeLog() { kb::ReportFolderRecovery::setNoticeHandler({}); }
    NoticeLog(const NoticeLog&) = delete;
    NoticeLog& operator=(const NoticeLog&) = delete;

    // What was told since the last call.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

// The folders a recovery put aside in `folder` ("Kestrelbay unfinished export <date>"), sorted.
inline std::vector<std::filesystem::path> putAside(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().native().starts_with("Kestrelbay unfinished export "))
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The position (from 1) of the step named `name` in `steps`; 0 when it is not there.
inline long stepNumber(const std::vector<std::string>& steps, const std::string& name) {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i] == name)
            return long(i + 1);
    return 0;
}

// Recovers `folder` as the next export would, each recovery killed after its first step, until one
// runs to its end: every state a killed recovery can leave is recovered from in turn. Returns how
// many were killed.
inline int recoverThroughKills(const std::filesystem::path& folder) {
    for (int killed = 0;; ++killed) {
        StepCut cut(1, StepCut::How::kill);
        try {
            kb::ReportFolderRecovery::recoverFolder(folder);
            return killed;
        } catch (const kb::ReportSetJournal::Stopped&) {
        }
    }
}

} // namespace kbtest
