// Process mode: each clip rendered through the image pipeline into its output.
#include "QorCmd/Processor.h"
#include "Result.h"

namespace QorCmd {

void Processor::process(QorLib::Platform /*platform*/, std::int32_t /*device*/) {
    QORLIB_THROW(QorLib::ErrorCode::OPERATION_NOT_SUPPORTED,
                 "The 'process' mode is not available in this build.");
}

} // namespace QorCmd
