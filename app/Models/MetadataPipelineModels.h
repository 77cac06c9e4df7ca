// All records of the metadata pipeline (provenance, candidates and conflicts, resolved and interpreted
// clip metadata), for code that uses many of them; each has its own header.
#pragma once

#include "Models/CameraBrand.h"
#include "Models/CameraMetadata.h"
#include "Models/ClipTimecode.h"
#include "Models/InterpretedClipMetadata.h"
#include "Models/LensMetadata.h"
#include "Models/MetadataCandidate.h"
#include "Models/MetadataConfidence.h"
#include "Models/MetadataConflict.h"
#include "Models/MetadataSemanticType.h"
#include "Models/MetadataSource.h"
#include "Models/RawClipMetadata.h"
#include "Models/RawMetadataBundle.h"
#include "Models/RecordingMetadata.h"
#include "Models/ResolvedCameraMetadata.h"
#include "Models/ResolvedColorMetadata.h"
#include "Models/ResolvedTimecodeMetadata.h"
