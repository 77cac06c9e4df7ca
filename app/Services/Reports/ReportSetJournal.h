// The record of what putting a report set in place changes in the report folder, kept on the disk in
// the set's staging folder, so that a set cut off part way (a crash, a kill, a power cut) is undone
// by whoever finds it later, as a failure is undone at once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kb {

// A staging folder S inside the report folder F holds
//   S/journal  this record: while it exists, the changes it names may be done in part;
//   S/set/     the new set, each entry standing for F/<the entry's name>;
//   S/old/     what the set's entries replace, kept until the set is whole in place.
// Every change is on the disk in the journal before it is made, and whether it was made can be told
// from the folders alone, so undo() puts the earlier set back after any step, also after an undo that
// was itself cut off. The journal's file is locked while its owner lives: a staging folder whose
// journal is not locked belongs to an export that is gone.
class ReportSetJournal {
public:
    struct Change {
        enum class Kind {
            moved,  // F/name (a file in one of the report folder's folders) moves into S/set/name
            file,   // S/set/name replaces the file F/name, or takes its place where there is none
            folder, // S/set/name replaces the folder F/name, or takes its place where there is none
        };
        Kind kind;
        std::filesystem::path name; // "folder/file" for a move, a bare name otherwise
    };

    // Starts the journal in `staging`, a new empty folder inside `folder`, with S/set and S/old, and
    // puts it on the disk. Throws ReportFileError naming the report folder.
    static ReportSetJournal start(const std::filesystem::path& folder, const std::filesystem::path& staging);

    // The journal of a staging folder found in `folder`, locked for this object; none when the
    // staging holds no journal, or when another process holds it and `wait` is false (with `wait`
    // it waits for that process to let go). Where the file system cannot lock files, `ownerGone`
    // decides. Throws ReportFileError when the journal cannot be read.
    static std::optional<ReportSetJournal> open(const std::filesystem::path& folder,
                                                const std::filesystem::path& staging, bool wait,
                                                bool ownerGone);

    ReportSetJournal(ReportSetJournal&& other) noexcept;
    ReportSetJournal& operator=(ReportSetJournal&& other) noexcept;
    ~ReportSetJournal();

    // Where the set is written: S/set.
    std::filesystem::path setFolder() const;

    // Adds the changes to the journal and puts it on the disk, before any of them is made.
    void record(const std::vector<Change>& changes);
    // Makes one recorded change. Throws ReportFileError naming the file at its final place.
    void apply(const Change& change);
    // Undoes every recorded change, the last first; each step that was not done, or was already
    // undone, is passed over. Throws ReportFileError when a step fails.
    void undo();
    // Removes the journal: what it recorded stands, and the staging folder holds nothing the report
    // folder needs. Throws ReportFileError.
    void close();

    // For tests that stop a set, or its recovery, part way as a killed process would: `hook` is told
    // after each step that changes the disk; when it answers true the step's caller throws Stopped,
    // and nothing else is written or removed on the way out. Empty: no hook.
    using StepHook = std::function<bool(std::string_view step, const std::filesystem::path& staging)>;
    static void setStepHook(StepHook hook);
    struct Stopped {};
    // Tells the hook that `step` was done in `staging`; throws Stopped when it answers true.
    static void stepDone(std::string_view step, const std::filesystem::path& staging);

private:
    ReportSetJournal(std::filesystem::path folder, std::filesystem::path staging, int fd);

    void undo(const Change& change);

    std::filesystem::path folder_;
    std::filesystem::path staging_;
    int fd_ = -1;
    std::vector<Change> changes_;
};

} // namespace kb
