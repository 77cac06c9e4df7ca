// Library start and stop.
#include "QorLib.h"

namespace QorLib {

void initialize(ILogListener* listener) {
    setGlobalLogListener(listener);
}

void uninitialize() {
    setGlobalLogListener(nullptr);
}

} // namespace QorLib
