// Owner of a zorvmxf file handle, opened for reading or created from a builder for writing; closed with
// zorvmxf_close on every path.
#pragma once

#include "Mxf/MxfBuilder.h"

#include "zorvmxf/zorvmxf.h"

#include <cstdint>

namespace QorLib {

class MxfFile {
public:
    // Opens a file through the reader's callbacks with ZORVMXF_OPEN_* flags. A file that opens but needs
    // recovery is returned with recoveryNeeded() set; any refusal throws MXF_ERROR with zorvmxf's text.
    static MxfFile open(std::int32_t flags, const zorvmxf_callbacks_t& callbacks);
    // Creates a file for writing from a configured builder and the clip's 32-byte UMID. The file does not
    // depend on the builder afterwards. Throws MXF_ERROR when the library refuses.
    static MxfFile create(const MxfBuilder& builder, const std::uint8_t* umid);

    MxfFile() = default;
    // Takes over a handle the caller opened or created; null makes an empty owner.
    explicit MxfFile(zorvmxf_file_t* file, bool recoveryNeeded = false) noexcept
        : m_file(file), m_recoveryNeeded(recoveryNeeded) {}
    MxfFile(const MxfFile&) = delete;
    MxfFile& operator=(const MxfFile&) = delete;
    MxfFile(MxfFile&& other) noexcept;
    MxfFile& operator=(MxfFile&& other) noexcept;
    ~MxfFile() { close(); }

    zorvmxf_file_t* get() const noexcept { return m_file; }
    explicit operator bool() const noexcept { return m_file != nullptr; }
    // The reader found the file unfinished (ZORVMXF_RECOVERY_NEEDED from zorvmxf_open).
    bool recoveryNeeded() const noexcept { return m_recoveryNeeded; }

    // Hands the handle to the caller, who then closes it.
    zorvmxf_file_t* release() noexcept;
    // Closes the handle now.
    void close() noexcept;

private:
    zorvmxf_file_t* m_file = nullptr;
    bool m_recoveryNeeded = false;
};

} // namespace QorLib
