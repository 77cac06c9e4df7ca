// The report set's journal: its file, the changes it records, making them, undoing them and clearing
// the staging folder.
#include "Services/Reports/ReportSetJournal.h"

#include "Support/ReportFileError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kb {

namespace fs = std::filesystem;

using namespace std::string_view_literals;
using NativeFiles::Fd;
using Change = ReportSetJournal::Change;
using Stamp = ReportSetJournal::Stamp;

namespace {

// The file is a list of records: a length (4 bytes, little-endian), that many bytes, and their CRC-32
// (4 bytes). A record's bytes are texts separated by NULs (names are bytes without NUL): the mark and
// the format's version first; then a kind, a name and two stamps per change; the state once the set
// stands or is undone; and last "end" with the number of records between the first and the last.
constexpr std::string_view kMark = "kestrelbay report set journal";
constexpr std::string_view kVersion = "2";
// How the previous version's journal began: a list of NUL-ended texts without lengths or checksums.
constexpr std::string_view kEarlierVersionMark = "kestrelbay report set journal 1\0"sv;
constexpr std::size_t kMaxJournalBytes = 64 << 20;
constexpr const char* kJournal = "journal";
constexpr const char* kDraft = "journal.new";

constexpr std::pair<Change::Kind, std::string_view> kKindNames[] = {{Change::Kind::moved, "moved"},
                                                                    {Change::Kind::file, "file"},
                                                                    {Change::Kind::folder, "folder"},
                                                                    {Change::Kind::own, "own"},
                                                                    {Change::Kind::earlier, "earlier"}};
constexpr std::pair<ReportSetJournal::State, std::string_view> kStateNames[] = {
    {ReportSetJournal::State::stands, "stands"}, {ReportSetJournal::State::undone, "undone"}};

// Never destroyed: the start's recovery may still take steps while the program ends.
ReportSetJournal::StepHook& stepHook() {
    static auto* hook = new ReportSetJournal::StepHook;
    return *hook;
}

std::uint32_t crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> out{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            out[i] = c;
        }
        return out;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void appendNumber(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

std::uint32_t readNumber(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

void appendRecord(std::string& out, const std::vector<std::string_view>& texts) {
    std::string payload;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            payload += '\0';
        payload += texts[i];
    }
    appendNumber(out, std::uint32_t(payload.size()));
    out += payload;
    appendNumber(out, crc32(payload));
}

std::string stampText(const std::optional<Stamp>& stamp) {
    if (!stamp)
        return {};
    return std::to_string(stamp->size) + ":" + std::to_string(stamp->seconds) + ":" +
           std::to_string(stamp->nanoseconds);
}

template <class Number> bool parseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A stamp's text, or empty for none; false when it is neither.
bool parseStamp(std::string_view text, std::optional<Stamp>& stamp) {
    if (text.empty())
        return true;
    const auto first = text.find(':'), second = text.find(':', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return false;
    Stamp value;
    if (!parseNumber(text.substr(0, first), value.size) ||
        !parseNumber(text.substr(first + 1, second - first - 1), value.seconds) ||
        !parseNumber(text.substr(second + 1), value.nanoseconds))
        return false;
    stamp = value;
    return true;
}

Stamp stampFrom(const struct stat& st) {
    return {std::uint64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
}

// One final path component of our own making: never a way out of the folders the journal names.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool isNested(Change::Kind kind) {
    return kind == Change::Kind::moved || kind == Change::Kind::own || kind == Change::Kind::earlier;
}

bool isValidName(Change::Kind kind, std::string_view name) {
    if (!isNested(kind))
        return isPlainName(name);
    const auto slash = name.find('/');
    return slash != std::string_view::npos && isPlainName(name.substr(0, slash)) &&
           isPlainName(name.substr(slash + 1));
}

// A FUSE file system's stand-in for a file removed while someone held it open: it goes once they
// close it, and is never anyone's to remove.
bool isTransient(const std::string& name) {
    return name.starts_with(".fuse_hidden");
}

// What has the name in the open folder `at`; none when nothing does. A failure to look is thrown,
// naming `shown`.
std::optional<struct stat> entryAt(int at, const fs::path& name, const fs::path& shown) {
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return st;
    if (errno != ENOENT)
        throwCannotWrite(shown, errno);
    return std::nullopt;
}

// The names in an open folder. Throws naming `shown`.
std::vector<std::string> namesIn(int folder, const fs::path& shown) {
    std::vector<std::string> names;
    if (const int error = NativeFiles::namesIn(folder, names))
        throwCannotWrite(shown, error);
    return names;
}

// A folder inside an open one, or none where there is none; a link or a file at the name is thrown as
// "Not a directory", naming `shown`.
std::optional<Fd> folderAt(int at, const fs::path& name, const fs::path& shown) {
    Fd folder = NativeFiles::openFolderAt(at, name);
    if (folder)
        return folder;
    if (errno == ENOENT)
        return std::nullopt;
    throwCannotWrite(shown, errno == ELOOP ? ENOTDIR : errno);
}

// The same, but a link or a file at the name is taken for no folder: nothing goes through it.
std::optional<Fd> existingFolderAt(int at, const fs::path& name, const fs::path& shown) {
    Fd folder = NativeFiles::openFolderAt(at, name);
    if (folder)
        return folder;
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
        return std::nullopt;
    throwCannotWrite(shown, errno);
}

void renameAt(int from, const fs::path& fromName, int to, const fs::path& toName, const fs::path& shown) {
    if (::renameat(from, fromName.c_str(), to, toName.c_str()) != 0)
        throwCannotWrite(shown, errno);
}

// Removes an empty folder; a FUSE file system's hidden stand-in in it may take a moment to go. False
// when it is not empty, or not yet.
bool removeFolderAt(int at, const char* name) {
    for (int attempt = 0;; ++attempt) {
        if (::unlinkat(at, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
            return true;
        if ((errno != ENOTEMPTY && errno != EEXIST && errno != EBUSY) || attempt == 10)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Fd openFolderOrThrow(const fs::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        throwCannotWrite(folder, errno);
    return fd;
}

[[noreturn]] void unreadable(const fs::path& staging, int error) {
    throw ReportFileError(ReportFileError::Code::fileReadCorruptFile,
                          "Could not read " + NativeFiles::displayName(staging / kJournal) + ": " +
                              std::generic_category().message(error));
}

struct Parsed {
    std::vector<Change> changes;
    ReportSetJournal::State state = ReportSetJournal::State::open;
};

// The journal's records, or why they do not verify.
std::variant<Parsed, ReportSetJournal::Damaged> parse(std::string_view bytes) {
    const ReportSetJournal::Damaged cut{"it is cut short"}, damaged{"it is damaged"},
        foreign{"it is not a report set journal"};
    std::vector<std::vector<std::string_view>> records;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < 8)
            return cut;
        const std::uint32_t length = readNumber(bytes.substr(at));
        if (length > bytes.size() - at - 8)
            return records.empty() ? foreign : cut;
        const std::string_view payload = bytes.substr(at + 4, length);
        if (crc32(payload) != readNumber(bytes.substr(at + 4 + length)))
            return records.empty() ? foreign : damaged;
        std::vector<std::string_view> texts;
        for (std::size_t from = 0;;) {
            const auto end = payload.find('\0', from);
            texts.push_back(payload.substr(from, end == std::string_view::npos ? end : end - from));
            if (end == std::string_view::npos)
                break;
            from = end + 1;
        }
        records.push_back(std::move(texts));
        at += 8 + length;
    }
    if (records.empty() || records.front() != std::vector<std::string_view>{kMark, kVersion})
        return foreign;
    const auto& end = records.back();
    std::size_t count = 0;
    if (records.size() < 2 || end.size() != 2 || end[0] != "end" || !parseNumber(end[1], count))
        return cut;
    if (count != records.size() - 2)
        return damaged;
    Parsed parsed;
    for (std::size_t i = 1; i + 1 < records.size(); ++i) {
        const auto& texts = records[i];
        if (parsed.state != ReportSetJournal::State::open)
            return damaged; // nothing follows the state
        if (texts.size() == 2 && texts[0] == "state") {
            const auto state = std::find_if(std::begin(kStateNames), std::end(kStateNames),
                                            [&](const auto& entry) { return entry.second == texts[1]; });
            if (state == std::end(kStateNames))
                return damaged;
            parsed.state = state->first;
            continue;
        }
        const auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames), [&](const auto& entry) {
            return texts.size() == 4 && entry.second == texts[0];
        });
        if (kind == std::end(kKindNames) || !isValidName(kind->first, texts[1]))
            return damaged;
        Change change{kind->first, fs::path(std::string(texts[1])), std::nullopt, std::nullopt};
        if (!parseStamp(texts[2], change.stamp) || !parseStamp(texts[3], change.earlier))
            return damaged;
        parsed.changes.push_back(std::move(change));
    }
    return parsed;
}

} // namespace

std::optional<Stamp> ReportSetJournal::stampOf(int folder, const fs::path& name, const fs::path& shown) {
    const auto st = entryAt(folder, name, shown);
    if (!st || !S_ISREG(st->st_mode))
        return std::nullopt;
    return stampFrom(*st);
}

void ReportSetJournal::setStepHook(StepHook hook) {
    stepHook() = std::move(hook);
}

void ReportSetJournal::stepDone(std::string_view step, const fs::path& staging) {
    if (const auto& hook = stepHook(); hook && hook(step, staging))
        throw Stopped{};
}

ReportSetJournal::ReportSetJournal(fs::path folder, std::string name, Fd folderFd, Fd stagingFd)
    : folder_(std::move(folder)), name_(std::move(name)), folderFd_(std::move(folderFd)),
      stagingFd_(std::move(stagingFd)) {}

ReportSetJournal ReportSetJournal::start(const fs::path& folder, const std::string& name) {
    Fd folderFd = openFolderOrThrow(folder);
    // A read-only or full report folder is the folder's failure, not that of a name the user never sees.
    if (::mkdirat(folderFd.get(), name.c_str(), 0777) != 0)
        throwCannotWrite(folder, errno);
    stepDone("staging", folder / name);
    Fd stagingFd = NativeFiles::openFolderAt(folderFd.get(), name);
    if (!stagingFd)
        throwCannotWrite(folder, errno);
    ReportSetJournal journal(folder, name, std::move(folderFd), std::move(stagingFd));
    // The draft first, so that whoever finds the staging folder before the journal is there tells it
    // is being made.
    Fd draft(::openat(journal.stagingFd_.get(), kDraft, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666));
    if (!draft)
        throwCannotWrite(folder, errno);
    draft.reset();
    for (const char* inside : {"set", "old"})
        if (::mkdirat(journal.stagingFd_.get(), inside, 0777) != 0)
            throwCannotWrite(folder, errno);
    journal.write();
    if (::fsync(journal.folderFd_.get()) != 0)
        throwCannotWrite(folder, errno);
    stepDone("journal", journal.staging());
    return journal;
}

ReportSetJournal::Found ReportSetJournal::open(const fs::path& folder, const std::string& name) {
    Fd folderFd = openFolderOrThrow(folder);
    const fs::path staging = folder / name;
    Fd stagingFd = NativeFiles::openFolderAt(folderFd.get(), name);
    if (!stagingFd) {
        if (errno == ELOOP || errno == ENOTDIR)
            return Damaged{"it is not a folder"};
        throwCannotWrite(staging, errno);
    }
    Fd file(::openat(stagingFd.get(), kJournal, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT)
            return Missing{};
        if (errno == ELOOP)
            return Damaged{"it is a link"};
        unreadable(staging, errno);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        unreadable(staging, errno);
    if (!S_ISREG(st.st_mode))
        return Damaged{"it is not a file"};
    if (std::uint64_t(st.st_size) > kMaxJournalBytes)
        return Damaged{"it is damaged"};
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            unreadable(staging, errno);
        if (n == 0)
            break;
        bytes.append(buffer, std::size_t(n));
        if (bytes.size() > kMaxJournalBytes)
            return Damaged{"it is damaged"};
    }
    if (bytes.starts_with(kEarlierVersionMark))
        return EarlierVersion{};
    auto parsed = parse(bytes);
    if (auto* damaged = std::get_if<Damaged>(&parsed))
        return *damaged;
    ReportSetJournal journal(folder, name, std::move(folderFd), std::move(stagingFd));
    for (Change& change : std::get<Parsed>(parsed).changes) {
        journal.index_[{change.kind, change.name}] = journal.changes_.size();
        journal.changes_.push_back(std::move(change));
    }
    journal.state_ = std::get<Parsed>(parsed).state;
    return journal;
}

void ReportSetJournal::write() {
    std::string bytes;
    appendRecord(bytes, {kMark, kVersion});
    for (const Change& change : changes_) {
        std::string_view kind;
        for (const auto& [value, text] : kKindNames)
            if (value == change.kind)
                kind = text;
        const std::string stamp = stampText(change.stamp), earlier = stampText(change.earlier);
        appendRecord(bytes, {kind, change.name.native(), stamp, earlier});
    }
    std::size_t count = changes_.size();
    for (const auto& [value, text] : kStateNames)
        if (value == state_) {
            appendRecord(bytes, {"state", text});
            ++count;
        }
    const std::string counted = std::to_string(count);
    appendRecord(bytes, {"end", counted});

    // Whole under another name, then renamed over the last one: a crash leaves one journal or the other.
    Fd draft(::openat(stagingFd_.get(), kDraft, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!draft || !NativeFiles::writeAll(draft.get(), bytes) || ::fdatasync(draft.get()) != 0)
        throwCannotWrite(folder_, errno);
    // Closed before the rename: a FUSE file system keeps a file replaced while open under a hidden name.
    if (const int error = draft.reset())
        throwCannotWrite(folder_, error);
    if (::renameat(stagingFd_.get(), kDraft, stagingFd_.get(), kJournal) != 0 ||
        ::fsync(stagingFd_.get()) != 0)
        throwCannotWrite(folder_, errno);
}

void ReportSetJournal::record(const std::vector<Change>& changes) {
    const std::size_t before = changes_.size();
    for (const Change& change : changes) {
        index_[{change.kind, change.name}] = changes_.size();
        changes_.push_back(change);
    }
    try {
        write();
    } catch (...) {
        changes_.resize(before);
        index_.clear();
        for (std::size_t i = 0; i < changes_.size(); ++i)
            index_[{changes_[i].kind, changes_[i].name}] = i;
        throw;
    }
    stepDone("recorded", staging());
}

const Change* ReportSetJournal::changeOf(Change::Kind kind, const fs::path& name) const {
    const auto found = index_.find({kind, name});
    return found == index_.end() ? nullptr : &changes_[found->second];
}

bool ReportSetJournal::committed() const {
    return std::any_of(changes_.begin(), changes_.end(), [](const Change& change) {
        return change.kind == Change::Kind::file || change.kind == Change::Kind::folder;
    });
}

void ReportSetJournal::apply(const Change& change) {
    const fs::path final = folder_ / change.name;
    const auto set = folderAt(stagingFd_.get(), "set", setFolder());
    if (!set)
        throwCannotWrite(setFolder(), ENOENT);
    if (change.kind == Change::Kind::moved) {
        const fs::path parent = change.name.parent_path(), file = change.name.filename();
        const auto from = folderAt(folderFd_.get(), parent, folder_ / parent);
        const auto to = folderAt(set->get(), parent, setFolder() / parent);
        if (!from || !to)
            throwCannotWrite(final, ENOENT);
        renameAt(from->get(), file, to->get(), file, final);
        stepDone("moved", staging());
        return;
    }
    if (const auto st = entryAt(folderFd_.get(), change.name, final)) {
        // A folder where a report file goes was not made by an export, and a file (or a link) where a
        // folder of the set goes is not ours either: neither is replaced.
        const bool folder = change.kind == Change::Kind::folder;
        if (S_ISDIR(st->st_mode) != folder)
            throwCannotWrite(final, folder ? ENOTDIR : EISDIR);
        // The earlier file keeps a second name, so that its own name is never missing; on a drive
        // without hard links (and for a folder) it moves aside instead, for the moment of the rename.
        const auto old = folderAt(stagingFd_.get(), "old", staging() / "old");
        if (!old)
            throwCannotWrite(final, ENOENT);
        const char* name = change.name.c_str();
        if ((folder || ::linkat(folderFd_.get(), name, old->get(), name, 0) != 0) &&
            ::renameat(folderFd_.get(), name, old->get(), name) != 0)
            throwCannotWrite(final, errno);
        stepDone("kept", staging());
    }
    renameAt(set->get(), change.name, folderFd_.get(), change.name, final);
    stepDone("placed", staging());
}

void ReportSetJournal::stand() {
    state_ = State::stands;
    write();
    stepDone("closed", staging());
}

void ReportSetJournal::undo() {
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change)
        if (change->kind == Change::Kind::file || change->kind == Change::Kind::folder)
            undo(*change);
    returnEntries();
    if (::fsync(folderFd_.get()) != 0)
        throwCannotWrite(folder_, errno);
    // Said in the journal where there is room for it: undoing again, should the staging folder's
    // clearing be cut off, finds nothing left to do, so a full disk need not stop the clearing here.
    state_ = State::undone;
    try {
        write();
    } catch (const ReportFileError&) {
    }
    stepDone("undone", staging());
}

void ReportSetJournal::undo(const Change& change) {
    const fs::path final = folder_ / change.name;
    const bool folder = change.kind == Change::Kind::folder;
    // A staging folder whose own folders are links or gone was not left like this by an export: nothing
    // is moved through it, and what it holds stays for the user to look at.
    const auto set = existingFolderAt(stagingFd_.get(), "set", setFolder());
    const auto old = existingFolderAt(stagingFd_.get(), "old", staging() / "old");
    if (!set || !old)
        return;
    // Only placing the entry takes it from the set's folder: missing there, what has the final name is
    // the set's, and goes back, when it is what the journal recorded. A file changed since, or a folder
    // that holds nothing of the set, is someone else's and stays.
    if (!entryAt(set->get(), change.name, setFolder() / change.name)) {
        if (const auto st = entryAt(folderFd_.get(), change.name, final)) {
            bool ours = false;
            if (folder && S_ISDIR(st->st_mode)) {
                const auto inside = existingFolderAt(folderFd_.get(), change.name, final);
                const auto names = inside ? namesIn(inside->get(), final) : std::vector<std::string>{};
                ours =
                    inside &&
                    (names.empty() || std::any_of(names.begin(), names.end(), [&](const std::string& name) {
                         const fs::path nested = change.name / name;
                         if (changeOf(Change::Kind::moved, nested))
                             return true;
                         const Change* own = changeOf(Change::Kind::own, nested);
                         const auto found = own ? entryAt(inside->get(), name, final / name) : std::nullopt;
                         return found && S_ISREG(found->st_mode) && own->stamp == stampFrom(*found);
                     }));
            } else if (!folder && S_ISREG(st->st_mode)) {
                ours = change.stamp == stampFrom(*st);
            }
            if (ours) {
                renameAt(folderFd_.get(), change.name, set->get(), change.name, final);
                stepDone("withdrawn", staging());
            } else {
                kept_.push_back(change.name);
            }
        }
    }
    // The earlier one comes back where its name is free; where it still has it (a second name of the
    // same file) nothing is left to do.
    const auto earlier = entryAt(old->get(), change.name, staging() / "old" / change.name);
    if (!earlier)
        return;
    const auto now = entryAt(folderFd_.get(), change.name, final);
    if (!now) {
        renameAt(old->get(), change.name, folderFd_.get(), change.name, final);
        stepDone("restored", staging());
        return;
    }
    // A folder someone made where the earlier one stood (the user saving into "stills" while it was
    // away): the earlier folder's files go into it where their names are free.
    if (!folder || !S_ISDIR(earlier->st_mode) || !S_ISDIR(now->st_mode))
        return;
    const auto from = existingFolderAt(old->get(), change.name, staging() / "old" / change.name);
    const auto to = existingFolderAt(folderFd_.get(), change.name, final);
    if (!from || !to)
        return;
    for (const std::string& entry : namesIn(from->get(), staging() / "old" / change.name))
        if (!entryAt(to->get(), entry, final / entry)) {
            renameAt(from->get(), entry, to->get(), entry, final / entry);
            stepDone("restored", staging());
        }
    if (::unlinkat(old->get(), change.name.c_str(), AT_REMOVEDIR) == 0)
        stepDone("restored", staging());
}

void ReportSetJournal::returnEntries() {
    // What goes back into the report folder's folders: the files moved out of them, and in a folder the
    // set had put in place, everything that is not the set's own (added there since).
    std::set<fs::path> folders;
    for (const Change& change : changes_)
        if (change.kind == Change::Kind::folder)
            folders.insert(change.name);
        else if (change.kind == Change::Kind::moved)
            folders.insert(change.name.parent_path());
    const auto set = existingFolderAt(stagingFd_.get(), "set", setFolder());
    if (!set)
        return;
    for (const fs::path& name : folders) {
        // A link or a file in place of either folder: nothing goes through it, and what would go back
        // stays in the staging folder.
        const auto from = existingFolderAt(set->get(), name, setFolder() / name);
        const auto to = existingFolderAt(folderFd_.get(), name, folder_ / name);
        if (!from || !to)
            continue;
        const bool placed = changeOf(Change::Kind::folder, name) != nullptr;
        for (const std::string& entry : namesIn(from->get(), setFolder() / name)) {
            const fs::path nested = name / entry;
            const bool moved = changeOf(Change::Kind::moved, nested) != nullptr;
            bool goes = moved;
            if (placed && !moved) {
                const Change* own = changeOf(Change::Kind::own, nested);
                const auto st = entryAt(from->get(), entry, setFolder() / nested);
                goes = !own || !st || !S_ISREG(st->st_mode) || own->stamp != stampFrom(*st);
            }
            if (!goes || entryAt(to->get(), entry, folder_ / nested))
                continue;
            renameAt(from->get(), entry, to->get(), entry, folder_ / nested);
            if (!moved)
                kept_.push_back(nested);
            stepDone("returned", staging());
        }
    }
}

ReportSetJournal::Cleared ReportSetJournal::clear() {
    Cleared cleared;
    const bool committed = this->committed();
    const bool stands = state_ == State::stands;
    bool waiting = false; // on a FUSE file system's hidden stand-in, or a folder not yet empty
    const auto leave = [&](const fs::path& name) {
        if (isTransient(name.filename()))
            waiting = true;
        else
            cleared.left.push_back(name);
    };
    const auto remove = [&](int at, const std::string& name, const struct stat& st, const fs::path& shown) {
        const int error = S_ISDIR(st.st_mode) ? NativeFiles::removeTreeAt(at, name)
                          : ::unlinkat(at, name.c_str(), 0) == 0 || errno == ENOENT ? 0
                                                                                    : errno;
        if (error)
            throwCannotWrite(shown, error);
    };
    // Goes through a folder of the staging folder (`inside` of it, relative to S): `removable` tells, for
    // each entry, whether it is the export's to remove. The folder goes too once nothing is left in it.
    const std::function<void(int, const fs::path&, const fs::path&,
                             const std::function<int(const fs::path&, const struct stat&)>&)>
        clearFolder = [&](int at, const fs::path& name, const fs::path& inside,
                          const std::function<int(const fs::path&, const struct stat&)>& removable) {
            const fs::path shown = staging() / inside;
            const auto st = entryAt(at, name, shown);
            if (!st)
                return;
            const auto folder = S_ISDIR(st->st_mode) ? existingFolderAt(at, name, shown) : std::nullopt;
            if (!folder)
                return leave(inside);
            const std::size_t before = cleared.left.size();
            const bool waitingBefore = std::exchange(waiting, false);
            for (const std::string& entry : namesIn(folder->get(), shown)) {
                const auto found = entryAt(folder->get(), entry, shown / entry);
                if (!found)
                    continue;
                // 1: remove; 0: leave; -1: a folder to go through in turn.
                const int verdict = S_ISLNK(found->st_mode) ? 0 : removable(inside / entry, *found);
                if (verdict > 0)
                    remove(folder->get(), entry, *found, shown / entry);
                else if (verdict < 0)
                    clearFolder(folder->get(), entry, inside / entry, removable);
                else
                    leave(inside / entry);
            }
            const bool clean = cleared.left.size() == before && !waiting;
            waiting = waiting || waitingBefore;
            if (clean && !removeFolderAt(at, name.c_str()))
                waiting = true;
        };

    // The set's folder holds the files as staged or withdrawn, and what was moved into its folders but
    // could not go back. Before the set was recorded, everything else in it was written by the export;
    // after, only the files the journal recorded as the set's are the export's.
    clearFolder(stagingFd_.get(), "set", "set", [&](const fs::path& name, const struct stat& st) -> int {
        const fs::path inner = name.lexically_relative("set");
        const auto depth = std::distance(inner.begin(), inner.end());
        if (depth == 1) {
            if (S_ISDIR(st.st_mode))
                return !committed || changeOf(Change::Kind::folder, inner) ? -1 : 0;
            const Change* file = changeOf(Change::Kind::file, inner);
            return S_ISREG(st.st_mode) && (!committed || (file && file->stamp == stampFrom(st)));
        }
        if (depth != 2 || changeOf(Change::Kind::moved, inner))
            return 0;
        if (!changeOf(Change::Kind::folder, inner.parent_path()))
            return !committed;
        const Change* own = changeOf(Change::Kind::own, inner);
        return own && S_ISREG(st.st_mode) && own->stamp == stampFrom(st);
    });

    // The earlier files: a second name of a file still in place goes; once the set stands, what the
    // journal recorded as the earlier set's goes too. What did not come back after an undo stays.
    clearFolder(stagingFd_.get(), "old", "old", [&](const fs::path& name, const struct stat& st) -> int {
        const fs::path inner = name.lexically_relative("old");
        const auto depth = std::distance(inner.begin(), inner.end());
        if (depth == 1 && S_ISDIR(st.st_mode))
            return stands && changeOf(Change::Kind::folder, inner) ? -1 : 0;
        if (!S_ISREG(st.st_mode))
            return 0;
        if (depth == 2) {
            const Change* earlier = changeOf(Change::Kind::earlier, inner);
            return stands && earlier && earlier->stamp == stampFrom(st);
        }
        const Change* file = changeOf(Change::Kind::file, inner);
        if (!file)
            return 0;
        struct stat now {};
        const bool secondName = ::fstatat(folderFd_.get(), inner.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                                now.st_dev == st.st_dev && now.st_ino == st.st_ino;
        return secondName || (stands && file->earlier == stampFrom(st));
    });

    // Anything else beside the journal is not the export's.
    for (const std::string& entry : namesIn(stagingFd_.get(), staging()))
        if (entry != kJournal && entry != kDraft && entry != "set" && entry != "old")
            leave(entry);
    if (!cleared.left.empty() || waiting)
        return cleared;
    for (const char* name : {kDraft, kJournal})
        if (::unlinkat(stagingFd_.get(), name, 0) != 0 && errno != ENOENT)
            throwCannotWrite(staging() / name, errno);
    stagingFd_.reset();
    cleared.removed = removeFolderAt(folderFd_.get(), name_.c_str());
    if (cleared.removed)
        stepDone("removed", staging());
    return cleared;
}

ReportSetJournal::Cleared ReportSetJournal::clearWithoutJournal(const fs::path& folder,
                                                                const std::string& name) {
    Cleared cleared;
    Fd folderFd = openFolderOrThrow(folder);
    const fs::path staging = folder / name;
    Fd stagingFd = NativeFiles::openFolderAt(folderFd.get(), name);
    if (!stagingFd) {
        if (errno == ENOENT)
            return {{}, true};
        throwCannotWrite(staging, errno);
    }
    bool waiting = false;
    for (const std::string& entry : namesIn(stagingFd.get(), staging)) {
        const auto st = entryAt(stagingFd.get(), entry, staging / entry);
        if (!st)
            continue;
        if (entry == kDraft && S_ISREG(st->st_mode)) {
            if (::unlinkat(stagingFd.get(), kDraft, 0) != 0 && errno != ENOENT)
                throwCannotWrite(staging / entry, errno);
        } else if ((entry == "set" || entry == "old") && S_ISDIR(st->st_mode)) {
            const auto inside = folderAt(stagingFd.get(), entry, staging / entry);
            bool empty = true;
            for (const std::string& nested :
                 inside ? namesIn(inside->get(), staging / entry) : std::vector<std::string>{}) {
                if (isTransient(nested))
                    waiting = true;
                else
                    cleared.left.push_back(fs::path(entry) / nested);
                empty = false;
            }
            if (empty && !removeFolderAt(stagingFd.get(), entry.c_str()))
                waiting = true;
        } else if (isTransient(entry)) {
            waiting = true;
        } else {
            cleared.left.push_back(entry);
        }
    }
    stagingFd.reset();
    if (cleared.left.empty() && !waiting) {
        cleared.removed = removeFolderAt(folderFd.get(), name.c_str());
        if (cleared.removed)
            stepDone("removed", staging);
    }
    return cleared;
}

} // namespace kb
