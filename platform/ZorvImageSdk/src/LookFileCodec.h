// The stand-in's binary look-file layout: a four-byte kind tag, a version, and the look's element tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Look::detail {

// Layout, all numbers little-endian:
//   tag[4] | u32 version (1) | u32 body size | body
//   element  := text name | u32 property count | property* | u32 sub-element count | element*
//   property := text name | u8 PropertyKind | value
//   text     := u32 length | bytes
// Values: bool and 8-bit as one byte, wider integers and float (its bits) in their width, a rational
// as two i64, a UUID as its 16 bytes; blob, text and the arrays as u32 count then items.
Types::Blob encodeLookFile(std::string_view tag, const Metadata::IMetaElement& root);

// Checks the tag against the accepted ones, the version, and every length and count against the
// bytes that are there (and the nesting depth) before it is used.
Result decodeLookFile(const uint8_t* data, std::size_t size, std::initializer_list<std::string_view> tags,
                      SharedPtr<Metadata::IMetaElement>& out);

} // namespace ZorvImageSdk::Look::detail
