// Owner of a zorvmxf builder.
#include "Mxf/MxfBuilder.h"

#include "Mxf/MxfError.h"

#include <utility>

namespace QorLib {

MxfBuilder::MxfBuilder() : m_builder(zorvmxf_builder_create()) {
    // The library says no more than "no builder"; running out of memory or of static slots is the cause.
    if (!m_builder)
        throw ErrorValue(mxfError(ZORVMXF_ERR_ALLOC, "zorvmxf_builder_create"));
}

MxfBuilder& MxfBuilder::operator=(MxfBuilder&& other) noexcept {
    if (this != &other) {
        reset();
        m_builder = other.release();
    }
    return *this;
}

zorvmxf_builder_t* MxfBuilder::release() noexcept {
    return std::exchange(m_builder, nullptr);
}

void MxfBuilder::reset() noexcept {
    zorvmxf_builder_destroy(std::exchange(m_builder, nullptr));
}

} // namespace QorLib
