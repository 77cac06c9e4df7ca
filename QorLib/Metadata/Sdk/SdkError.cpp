// Conversion of image SDK results into library errors.
#include "Metadata/Sdk/SdkError.h"

namespace QorLib::Sdk {

void throwSdkError(const ZorvImageSdk::Result& result, ErrorCode code, const char* file, int line) {
    throw ErrorValue(QorLib::Result(code, result.msg(), file ? file : "", line));
}

void checkSdkResult(const ZorvImageSdk::Result& result, ErrorCode code, const char* file, int line) {
    if (!result)
        throwSdkError(result, code, file, line);
}

} // namespace QorLib::Sdk
