// Owner of a zorvmxf file handle.
#include "Mxf/MxfFile.h"

#include "Mxf/MxfError.h"

#include <utility>

namespace QorLib {

// Both factories turn a raw library handle plus result code into an owner or an exception. The
// owner is built before the code is checked, so a throw there still closes the handle. Moves pass
// on the handle with its recovery flag and leave the source empty.
MxfFile MxfFile::open(std::int32_t flags, const zorvmxf_callbacks_t& callbacks) {
    std::int32_t result = ZORVMXF_ERR_INTERNAL;
    zorvmxf_file_t* file = zorvmxf_open(flags, &result, callbacks);
    // With no handle, a result of 0 or above would read as success, so ZORVMXF_ERR_INTERNAL is
    // reported instead.
    if (!file)
        throw ErrorValue(mxfError(result < 0 ? result : ZORVMXF_ERR_INTERNAL, "zorvmxf_open"));
    MxfFile owner(file, result == ZORVMXF_RECOVERY_NEEDED);
    // A handle with an error code is no usable file; it is closed by the owner on the way out.
    checkMxf(result, "zorvmxf_open");
    return owner;
}

MxfFile MxfFile::create(const MxfBuilder& builder, const std::uint8_t* umid) {
    std::int32_t result = ZORVMXF_ERR_INTERNAL;
    zorvmxf_file_t* file = zorvmxf_file_create(builder.get(), umid, &result);
    if (!file)
        throw ErrorValue(mxfError(result < 0 ? result : ZORVMXF_ERR_INTERNAL, "zorvmxf_file_create"));
    MxfFile owner(file);
    checkMxf(result, "zorvmxf_file_create");
    return owner;
}

MxfFile::MxfFile(MxfFile&& other) noexcept : m_recoveryNeeded(other.m_recoveryNeeded) {
    m_file = other.release();
}

MxfFile& MxfFile::operator=(MxfFile&& other) noexcept {
    if (this != &other) {
        close();
        // Copied before other.release(), which resets the source's flag to false.
        m_recoveryNeeded = other.m_recoveryNeeded;
        m_file = other.release();
    }
    return *this;
}

zorvmxf_file_t* MxfFile::release() noexcept {
    m_recoveryNeeded = false;
    return std::exchange(m_file, nullptr);
}

void MxfFile::close() noexcept {
    m_recoveryNeeded = false;
    zorvmxf_close(std::exchange(m_file, nullptr));
}

} // namespace QorLib
