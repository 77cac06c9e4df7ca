// Everything of the image SDK's core and metadata layer in one include.
#pragma once

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Look/Names.h"
#include "ZorvImageSdk/Metadata/Accessor.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/PropertyValue.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Metadata/Structural/RawHeader.h"
#include "ZorvImageSdk/Metadata/Xml.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/Sdk.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Transform/Names.h"
#include "ZorvImageSdk/Types.h"
