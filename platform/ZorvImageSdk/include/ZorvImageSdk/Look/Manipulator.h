// Folding parts of a look into its 3D LUT, so that the LUT alone renders what the look did.
#pragma once

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/Structural/ColorSpaceRef.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"

namespace ZorvImageSdk::Look::Manipulator {

// out = a copy of the look whose first CDL is applied in front of the first 3D LUT after it, and
// removed from the operator list. Fails (out unchanged) when the look has no CDL followed by a 3D LUT, or
// when a CDL value is not a finite number within the range a look's CDL may hold.
Result burnCdlInto3dLut(const SharedPtr<const Metadata::IMetaElement>& look,
                        SharedPtr<Metadata::IMetaElement>& out);

// out = a copy of the look whose first 3D LUT also converts its output from the look's source colour
// space (a log-to-log LUT stays in it) into target, which becomes the look's target colour space.
// Fails (out unchanged) without a 3D LUT or when either colour space is not a supported one.
Result burnColorSpaceConversionInto3dLut(const SharedPtr<const Metadata::IMetaElement>& look,
                                         const Metadata::Structural::ColorSpaceRef& target,
                                         SharedPtr<Metadata::IMetaElement>& out);

} // namespace ZorvImageSdk::Look::Manipulator
