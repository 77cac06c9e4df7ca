// Iterator over the frame positions a temporal transform needs before it can render a frame.
#pragma once

#include <cstdint>

#include "ZorvImageSdk/InterfaceObject.h"

namespace ZorvImageSdk::Transform {

class IReferencedSamplesIterator : public IInterfaceObject {
public:
    // The next frame position to push, in order; false (frame untouched) when there is none.
    virtual bool next(uint64_t& frame) = 0;
    virtual bool empty() const = 0;
};

} // namespace ZorvImageSdk::Transform
