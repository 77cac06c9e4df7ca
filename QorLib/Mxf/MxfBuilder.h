// Owner of a zorvmxf builder: destroyed with zorvmxf_builder_destroy on every path.
#pragma once

#include "zorvmxf/zorvmxf.h"

namespace QorLib {

class MxfBuilder {
public:
    // A new builder; throws MXF_ERROR when the library has none to give (out of memory, or every static
    // slot taken).
    MxfBuilder();
    // Takes over a builder the caller made; null makes an empty owner.
    explicit MxfBuilder(zorvmxf_builder_t* builder) noexcept : m_builder(builder) {}
    MxfBuilder(const MxfBuilder&) = delete;
    MxfBuilder& operator=(const MxfBuilder&) = delete;
    MxfBuilder(MxfBuilder&& other) noexcept : m_builder(other.release()) {}
    MxfBuilder& operator=(MxfBuilder&& other) noexcept;
    ~MxfBuilder() { reset(); }

    zorvmxf_builder_t* get() const noexcept { return m_builder; }
    explicit operator bool() const noexcept { return m_builder != nullptr; }

    // Hands the builder to the caller, who then destroys it.
    zorvmxf_builder_t* release() noexcept;
    // Destroys the builder now.
    void reset() noexcept;

private:
    zorvmxf_builder_t* m_builder = nullptr;
};

} // namespace QorLib
