// The record of what putting a report set in place changes in the report folder, kept on the disk in
// the set's staging folder, so that a set cut off part way (a crash, a kill, a power cut) is undone
// by whoever finds it later, as a failure is undone at once.
#pragma once

#include "Support/NativeFiles.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kb {

// A staging folder S inside the report folder F holds
//   S/journal  this record: the changes the set makes, each on the disk before it is made;
//   S/set/     the new set, each entry standing for F/<the entry's name>;
//   S/old/     what the set's entries replace, kept until the set is whole in place.
// Whether a change was made can be told from the folders alone, so undo() puts the earlier set back
// after any step, also after an undo that was itself cut off. Every step works on the folders as
// opened, never through a symbolic link in S or F, and moves or removes only what the journal proves
// is the set's: a file of the set by its name, size and modification time as recorded (inode numbers
// do not last on FUSE and FAT drives once mounted again). Anything else found in those places (a file
// the user changed or added after the export stopped) is left where it is and reported.
//
// The journal's file is rewritten whole under another name and renamed over the last one, so that a
// crash leaves the last whole journal; every record carries its length and checksum, and the file
// ends with a closing record that counts them. A file that does not verify was cut or damaged by
// something else: the folders it names are not touched.
class ReportSetJournal {
public:
    // A file's size and modification time, as recorded.
    struct Stamp {
        std::uint64_t size = 0;
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    // The stamp of the file `name` in the open folder `folder`; none where there is no file of that
    // name (missing, or a folder or a link). Throws ReportFileError naming `shown`.
    static std::optional<Stamp> stampOf(int folder, const std::filesystem::path& name,
                                        const std::filesystem::path& shown);

    struct Change {
        enum class Kind {
            moved,   // F/name (a file in one of the report folder's folders) moves into S/set/name
            file,    // S/set/name replaces the file F/name, or takes its place where there is none
            folder,  // S/set/name replaces the folder F/name, or takes its place where there is none
            own,     // S/set/name ("folder/file") is a file of the set's folder, made by the export
            earlier, // F/name ("folder/file") is an earlier export's file, leaving with its folder
        };
        Kind kind;
        std::filesystem::path name;   // "folder/file" for moved, own and earlier; a bare name otherwise
        std::optional<Stamp> stamp;   // file: the set's; own, earlier: that file's
        std::optional<Stamp> earlier; // file: the one it replaces, where there was one
    };

    // Where the set's changes stand: being made, all in place, or all undone.
    enum class State { open, stands, undone };

    // Makes the staging folder `name` inside `folder`, which exists, with S/set, S/old and the
    // journal, and puts it on the disk. Throws ReportFileError naming the report folder.
    static ReportSetJournal start(const std::filesystem::path& folder, const std::string& name);

    // How a staging folder's journal was found.
    struct Missing {}; // no journal (yet, or any more)
    struct Damaged {
        std::string reason;
    };                        // one that does not verify, in words
    struct EarlierVersion {}; // one of a version of the program before this one
    using Found = std::variant<ReportSetJournal, Missing, Damaged, EarlierVersion>;
    // The journal of the staging folder `name` in `folder`. Throws ReportFileError when the staging
    // folder cannot be opened or read.
    static Found open(const std::filesystem::path& folder, const std::string& name);

    ReportSetJournal(ReportSetJournal&& other) noexcept = default;
    ReportSetJournal& operator=(ReportSetJournal&& other) noexcept = default;
    ~ReportSetJournal() = default;

    const std::filesystem::path& folder() const { return folder_; }
    // The staging folder, S.
    std::filesystem::path staging() const { return folder_ / name_; }
    // Where the set is written: S/set.
    std::filesystem::path setFolder() const { return staging() / "set"; }
    State state() const { return state_; }

    // Adds the changes to the journal and puts it on the disk, before any of them is made.
    void record(const std::vector<Change>& changes);
    // Makes one recorded change (moved, file or folder). Throws ReportFileError naming the file at its
    // final place.
    void apply(const Change& change);
    // Records that every change stands.
    void stand();
    // Undoes every recorded change, the last first; each step that was not done, or was already undone,
    // is passed over; then records so. Throws ReportFileError when a step fails.
    void undo();
    // What undo() left in the report folder because it was not the set's (relative to F): a placed file
    // changed since, a file added to a placed folder (gone back into the earlier one).
    const std::vector<std::filesystem::path>& kept() const { return kept_; }

    // Once the set stands or is undone: removes from the staging folder what the journal proves is the
    // set's or the earlier one's that nothing needs any more, then the journal and the staging folder.
    // Returns what it had to leave (relative to S), in which case the staging folder stays, journal and
    // all; `removed` tells whether the staging folder is gone (a FUSE file system's hidden file of a
    // file someone still holds open may keep it a while). Throws ReportFileError.
    struct Cleared {
        std::vector<std::filesystem::path> left;
        bool removed = false;
    };
    Cleared clear();
    // The same for a staging folder without a journal: only the journal's first draft and empty
    // folders are the export's.
    static Cleared clearWithoutJournal(const std::filesystem::path& folder, const std::string& name);

    // For tests that stop a set, or its recovery, part way as a killed process would: `hook` is told
    // after each step that changes the disk; when it answers true the step's caller throws Stopped,
    // and nothing else is written or removed on the way out. Empty: no hook.
    using StepHook = std::function<bool(std::string_view step, const std::filesystem::path& staging)>;
    static void setStepHook(StepHook hook);
    struct Stopped {};
    // Tells the hook that `step` was done in `staging`; throws Stopped when it answers true.
    static void stepDone(std::string_view step, const std::filesystem::path& staging);

private:
    ReportSetJournal(std::filesystem::path folder, std::string name, NativeFiles::Fd folderFd,
                     NativeFiles::Fd stagingFd);

    void write();
    void undo(const Change& change);
    void returnEntries();
    const Change* changeOf(Change::Kind kind, const std::filesystem::path& name) const;
    bool committed() const;

    std::filesystem::path folder_;
    std::string name_;
    NativeFiles::Fd folderFd_;
    NativeFiles::Fd stagingFd_;
    std::vector<Change> changes_;
    std::map<std::pair<Change::Kind, std::filesystem::path>, std::size_t> index_; // into changes_
    State state_ = State::open;
    std::vector<std::filesystem::path> kept_;
};

} // namespace kb
