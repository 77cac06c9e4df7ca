// Text forms of metadata: element trees to and from XML, single values to text.
#pragma once

#include <cstddef>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyValue.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Metadata {

// XML of the whole tree: every property with its kind, sub-elements in order. With compact true the
// text has no indentation. Empty only on failure (an empty element pointer).
Types::StringWrapper to_xml(const SharedPtr<IMetaElement>& element, bool compact);
// Read-only trees (a transform's input metadata is held as a pointer to const).
Types::StringWrapper to_xml(const SharedPtr<const IMetaElement>& element, bool compact);
Types::StringWrapper to_xml(const IMetaElement& element, bool compact);

// Parses text made by to_xml. Fails with a message for empty or malformed text, an unknown kind or
// a value that does not fit its kind; out is only set on success.
Result from_xml(const char* data, std::size_t size, SharedPtr<IMetaElement>& out);

// Text form of a value: a text as itself, a rational as "n/d", a UUID in its usual form, numbers in
// decimal (floats shortest round-trip), bool as "true"/"false", blobs as base64, arrays as
// space-separated items. With typed true the kind name and ":" come first ("u32:5").
Types::StringWrapper to_string(const IPropertyValue& value, bool typed);
// The same for a value as elements hand it out; empty for an empty pointer.
Types::StringWrapper to_string(const SharedPtr<IPropertyValue>& value, bool typed);

} // namespace ZorvImageSdk::Metadata
