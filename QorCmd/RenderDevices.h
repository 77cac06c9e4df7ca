// The render platform and device qor-cmd chooses when none is named, and the device listing.
#pragma once

#include "Utils/Platform.h"

#include <cstdint>
#include <ostream>

namespace QorCmd {

QorLib::Platform bestRenderPlatform();
std::int32_t bestRenderDevice(QorLib::Platform platform);
void listDevices(std::ostream& out, QorLib::Platform platform);

} // namespace QorCmd
