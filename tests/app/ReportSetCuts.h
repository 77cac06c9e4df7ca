// Report sets cut off part way, in this process, for the tests of their journal and recovery: after
// the n-th step that changes the disk, stopped as a killed process would be, or failed as by a disk
// error; and recoveries killed in turn after each of their steps.
#pragma once

#include "Services/Reports/ReportFolderRecovery.h"
#include "Services/Reports/ReportSetJournal.h"
#include "Support/ReportFileError.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kbtest {

// While it lives, the steps of report sets and recoveries are counted; at the `at`-th the set or the
// recovery is cut off as `how` says.
class StepCut {
public:
    enum class How { none, kill, fail };

    explicit StepCut(long at = 0, How how = How::none) {
        kb::ReportSetJournal::setStepHook(
            [this, at, how](std::string_view step, const std::filesystem::path&) {
                steps.emplace_back(step);
                if (long(steps.size()) != at)
                    return false;
                if (how == How::fail)
                    throw kb::ReportFileError(kb::ReportFileError::Code::fileWriteUnknown,
                                              "Could not write the disk: Input/output error");
                return how == How::kill;
            });
    }
    ~StepCut() { kb::ReportSetJournal::setStepHook({}); }
    StepCut(const StepCut&) = delete;
    StepCut& operator=(const StepCut&) = delete;

    std::vector<std::string> steps;
};

// The position (from 1) of the step named `name` in `steps`; 0 when it is not there.
inline long stepNumber(const std::vector<std::string>& steps, const std::string& name) {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i] == name)
            return long(i + 1);
    return 0;
}

// Takes from a snapshot of a report folder (kbtest::folderSnapshot) the staging folder of a set killed
// right after it made the folder, still empty: its export is this process's, which runs on, so a
// recovery leaves it (a program killed there loses it to the next). Returns how many it took.
inline std::size_t takeJustMadeStaging(std::map<std::string, std::string>& snapshot) {
    return std::erase_if(snapshot, [](const auto& entry) {
        return entry.first.starts_with(".export.part-") && entry.first.find('/') == std::string::npos &&
               entry.second == "/";
    });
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
