// Listing of target colour spaces; it needs the render pipeline's constraints.
#include "QorCmd/ListTargetColorSpaces.h"

#include "Result.h"

namespace QorCmd {

void listTargetColorSpaces(const Job& /*job*/) {
    QORLIB_THROW(QorLib::ErrorCode::OPERATION_NOT_SUPPORTED,
                 "Listing target color spaces is not available in this build.");
}

} // namespace QorCmd
