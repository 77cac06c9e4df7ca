// statx of one file into size, birth and modification times, device and inode.
#include "Support/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <system_error>

namespace kb {

namespace {

TimePoint timePoint(std::int64_t seconds, std::uint32_t nanoseconds) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(seconds) +
                                                                     std::chrono::nanoseconds(nanoseconds)));
}

} // namespace

FileAttributes readFileAttributes(const std::filesystem::path& file) {
    struct statx st {};
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO, &st) != 0)
        throw std::filesystem::filesystem_error("The file's properties cannot be read", file,
                                                std::error_code(errno, std::generic_category()));
    FileAttributes attributes;
    attributes.size = std::int64_t(st.stx_size);
    if (st.stx_mask & STATX_BTIME)
        attributes.created = timePoint(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
    if (st.stx_mask & STATX_MTIME)
        attributes.modified = timePoint(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    attributes.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    attributes.inode = st.stx_ino;
    return attributes;
}

} // namespace kb
