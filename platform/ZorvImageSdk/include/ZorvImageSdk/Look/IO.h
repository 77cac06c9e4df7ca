// Look files in and out: the stand-in's KLK2 and KLK4 binary looks and .cube texts.
//
// KLK2 files begin with "KOLK", KLK4 files with "3KLK" (one LUT) or "4KLK" (the look holds a
// display-rendering LUT pair); the rest of both is the stand-in's own layout, so files written by
// the camera maker's SDK are not read. A look is a lookDescriptor element (Look/Names.h): its
// operatorList and its source and target colour spaces. A 3D LUT element holds meshPoints,
// scalingFactor (65535 when we write it) and data: meshPoints^3 RGB triples of 16-bit values, red
// changing fastest, as in a .cube text.
#pragma once

#include <cstddef>

#include "ZorvImageSdk/Memory.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/Structural/ColorSpaceRef.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"

namespace ZorvImageSdk::Look::IO {

// Parsers fail with a message (out unchanged) on a wrong tag, a damaged body, a tree that is not a look or a
// CDL value that is not a finite number within the range a look's CDL may hold (README: Looks).
Result parseKlk2Look(const void* data, std::size_t size, SharedPtr<Metadata::IMetaElement>& out);
Result parseKlk4Look(const void* data, std::size_t size, SharedPtr<Metadata::IMetaElement>& out);

// A look with one 3D LUT operator from source to target; a TITLE becomes the description.
Result parseAdobeCube(const void* data, std::size_t size, const Metadata::Structural::ColorSpaceRef& source,
                      const Metadata::Structural::ColorSpaceRef& target,
                      SharedPtr<Metadata::IMetaElement>& out);

// Writers take one block of the file's size from the allocator and fill it. They fail for an
// element that is not a look, a LUT whose data does not match its mesh, a CDL the parsers would refuse,
// or a failed allocation.
Result createKlk4Look(const SharedPtr<const Metadata::IMetaElement>& look,
                      const SharedPtr<Platform::IMemoryAllocator>& allocator,
                      SharedPtr<Platform::IMemoryBlock>& out);
Result createKlk2Look(const SharedPtr<const Metadata::IMetaElement>& look,
                      const SharedPtr<Platform::IMemoryAllocator>& allocator,
                      SharedPtr<Platform::IMemoryBlock>& out);
// The look's first 3D LUT as .cube text (the look's other operators are not part of it: burn them
// in first with Look/Manipulator.h); the description becomes the TITLE.
Result createAdobeCube(const SharedPtr<const Metadata::IMetaElement>& look,
                       const SharedPtr<Platform::IMemoryAllocator>& allocator,
                       SharedPtr<Platform::IMemoryBlock>& out);

} // namespace ZorvImageSdk::Look::IO
