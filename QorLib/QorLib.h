// Library start and stop: registers the program's log listener.
#pragma once

#include "Logger.h"

namespace QorLib {

void initialize(ILogListener* listener);
void uninitialize();

} // namespace QorLib
