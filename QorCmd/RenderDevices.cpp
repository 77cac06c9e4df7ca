// Platform and device choice. Until the render pipeline offers its device list, the processor's
// own CPU is the only device.
#include "QorCmd/RenderDevices.h"

namespace QorCmd {

QorLib::Platform bestRenderPlatform() {
    return QorLib::Platform::Cpu;
}

std::int32_t bestRenderDevice(QorLib::Platform /*platform*/) {
    return 0;
}

void listDevices(std::ostream& out, QorLib::Platform platform) {
    if (platform == QorLib::Platform::Cpu)
        out << "0: cpu\n";
}

} // namespace QorCmd
