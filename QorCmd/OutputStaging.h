// Outputs written under a temporary name and put in place only when complete: a failed, cut-off or
// interrupted run leaves neither a partial output nor a folder it created.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace QorCmd {

class OutputStaging {
public:
    OutputStaging() = default;
    OutputStaging(const OutputStaging&) = delete;
    OutputStaging& operator=(const OutputStaging&) = delete;
    // Removes every output not committed, then the folders this run created that stayed empty.
    ~OutputStaging();

    // Where a writer writes the output `finalPath` (a file, a frame pattern "folder/%07d.exr" or a
    // folder): inside a staging folder beside the output (QorLib::makeStagingFolder), under the output's
    // own names (the frames of a pattern, the files a writer derives from a file name). The folders
    // leading to the output are created, and what runs on this machine whose process is gone staged there
    // is removed (QorLib::removeAbandonedStaging). Raises, naming the output and the system's reason, when
    // the output cannot be made there (a folder that cannot be created or written to, a name too long for
    // the file system).
    std::string stage(const std::string& finalPath, bool isFolder);

    // The output's own path for a path `stage` returned (or the path itself when not staged).
    std::string finalPath(const std::string& stagedPath) const;
    // The output's normal absolute path, without a trailing separator.
    static std::filesystem::path unitOf(const std::string& finalPath, bool isFolder);
    // `text` (an error message) with every staged path in it replaced by the output's own path, so
    // that the user reads the names they gave.
    std::string userText(std::string text) const;

    // Moves a complete output into place (merging into folders that exist) without replacing
    // anything there; raises, before anything moves, when something would be replaced (the staged
    // output is then removed).
    void commit(const std::string& stagedPath);
    // Removes what was written for the output.
    void discard(const std::string& stagedPath) noexcept;

    // Removes what every staging of the process holds and the folders made for it that stayed empty,
    // and stages nothing after: the process ends right after this (an interruption). Any thread.
    static void removeAllForExit() noexcept;

private:
    struct Entry {
        std::string staged;
        std::string final;
        std::filesystem::path stageRoot;     // what is moved into place: the staging folder's content
        std::filesystem::path stagingFolder; // what is removed after
        bool open = true;
    };
    Entry* find(const std::string& stagedPath);
    void createFolders(const std::filesystem::path& folder);
    void discardLocked(Entry& entry) noexcept;

    std::vector<Entry> entries;
    std::vector<std::filesystem::path> createdFolders; // in creation order
    std::set<std::filesystem::path> sweptFolders;      // cleared of abandoned staging folders
};

} // namespace QorCmd
