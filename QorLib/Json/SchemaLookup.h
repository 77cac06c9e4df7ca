// The vocabulary of metadata sets: per set its display name (document set name and schema
// title), its JSON name (simple JSON member key) and the schema URI writers put beside it.
#pragma once

// The maker's schema host, used in every schema identifier of the library.
#define QORLIB_SCHEMA_HOST_URL "https://schemas.zorv.example"

namespace QorLib {

class JsonSchemaLookup {
public:
    static constexpr const char* kSchemaHost = QORLIB_SCHEMA_HOST_URL;

#define QORLIB_SCHEMA_SET(stem)                                                                              \
    static const char* stem##Name();                                                                         \
    static const char* stem##JsonName();                                                                     \
    static const char* stem##Schema();

    QORLIB_SCHEMA_SET(cameraDevice)
    QORLIB_SCHEMA_SET(lensDevice)
    QORLIB_SCHEMA_SET(lensConverter)
    QORLIB_SCHEMA_SET(ancillaryDevice)
    QORLIB_SCHEMA_SET(recordingMedium)
    QORLIB_SCHEMA_SET(slateInfo)
    QORLIB_SCHEMA_SET(frameLine)
    QORLIB_SCHEMA_SET(custom3DLutDesignData)
    QORLIB_SCHEMA_SET(zorvVideoParamGen2)
    QORLIB_SCHEMA_SET(sensorDevice)
    QORLIB_SCHEMA_SET(clipInfo)
    QORLIB_SCHEMA_SET(imageSize)
    QORLIB_SCHEMA_SET(projectRate)
    QORLIB_SCHEMA_SET(processing)
    QORLIB_SCHEMA_SET(ptpTimestamp)
    QORLIB_SCHEMA_SET(color)
    QORLIB_SCHEMA_SET(texture)
    QORLIB_SCHEMA_SET(whiteBalance)
    QORLIB_SCHEMA_SET(audio)
    QORLIB_SCHEMA_SET(positional)
    QORLIB_SCHEMA_SET(lensState)
    QORLIB_SCHEMA_SET(sensorStateDyn)
    QORLIB_SCHEMA_SET(sensorStateStatic)
    QORLIB_SCHEMA_SET(opticalFilter)
    QORLIB_SCHEMA_SET(whiteBalanceDyn)
    QORLIB_SCHEMA_SET(checksumDyn)
    QORLIB_SCHEMA_SET(checksumStatic)
    QORLIB_SCHEMA_SET(mxfGenericStatic)
    QORLIB_SCHEMA_SET(application)
    QORLIB_SCHEMA_SET(parameters)
    QORLIB_SCHEMA_SET(overrides)

#undef QORLIB_SCHEMA_SET

    // The document itself: its name (the envelope schema's title) and the header's member key.
    static const char* zorvMetadataExtractionFormat();
    static const char* zorvJsonHeaderJsonName();
};

} // namespace QorLib
