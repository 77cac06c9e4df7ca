// Schemas of the camera, sensor, clip and recording sets.
// Draft-07 texts; the schema host is spliced in where an identifier or reference names it.

#include "Json/EmbeddedSchemaDefine.h"

namespace QorLib::EmbeddedResource {

QORLIB_EMBEDDED_SCHEMA(audio, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/audio/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Audio",
    "description": "Information about the recorded audio",
    "type": "object",
    "properties": {
        "audioBitDepth": {
            "type": "integer",
            "title": "Audio Bit Depth",
            "exclusiveMinimum": 0,
            "description": "Bit depth"
        },
        "audioChannels": {
            "type": "integer",
            "title": "Audio Channels",
            "description": "Number of recorded channels"
        },
        "audioCodec": {
            "type": "string",
            "title": "Audio Codec",
            "description": "Audio codec"
        },
        "audioFileName": {
            "type": "array",
            "title": "Audio File Name",
            "minLength": 0,
            "maxLength": 8,
            "description": "File names of the audio clips",
            "items": {
                "type": "string",
                "description": "File name of an audio clip"
            }
        },
        "audioSampleRate": {
            "type": "integer",
            "title": "Audio Sample Rate",
            "exclusiveMinimum": 0,
            "description": "Sample rate in Hz"
        }
    },
    "required": [
        "audioBitDepth",
        "audioChannels",
        "audioCodec",
        "audioSampleRate"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(camera_device, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/camera_device/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Camera Device",
    "description": "Information about the camera device",
    "type": "object",
    "properties": {
        "cameraModel": {
            "type": "string",
            "title": "Camera Model",
            "description": "Camera model name"
        },
        "cameraSerialNumber": {
            "type": "string",
            "title": "Camera Serial Number",
            "description": "Serial number of the camera unit"
        },
        "cameraSoftwarePackageName": {
            "type": "string",
            "title": "Camera Software Package Name",
            "description": "Name of the software package installed in the camera"
        },
        "cameraSoftwarePackageVersion": {
            "type": "string",
            "title": "Camera Software Package Version",
            "pattern": "^\\d+\\.\\d+\\.\\d+(\\-[A-Za-z][A-Za-z0-9\\.\\-]*)?(\\+\\d+)?$",
            "description": "Version of the software package installed in the camera"
        },
        "cameraVariant": {
            "type": "string",
            "title": "Camera Variant",
            "description": "Name of the model variant"
        }
    },
    "required": [
        "cameraModel",
        "cameraSerialNumber"
    ]
})json")

// Beside the other writers' spellings, the coding and codec lists admit every text the library itself
// writes ("ZORVRAW Picture Coding 12bit HDE", "ZORVRAW uncompressed", "Apple ProRes 422 Proxy"), so the
// library's own clip-info sets pass.
QORLIB_EMBEDDED_SCHEMA(clip_info, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/clip_info/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Clip Info",
    "description": "Technical properties of the clip",
    "type": "object",
    "properties": {
        "zorvRawPictureEssenceCoding": {
            "type": "string",
            "title": "Zorv Raw Picture Essence Coding",
            "oneOf": [
                {
                    "const": "ZORVRAW Picture Coding 12bit",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW Picture Coding 12bit reverse",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW Picture Coding 13bit",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW HDE Picture Coding 12bit",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW HDE Picture Coding 12bit reverse",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW HDE Picture Coding 13bit",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW uncompressed",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW Picture Coding 12bit HDE",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW Picture Coding 12bit reverse HDE",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW Picture Coding 13bit HDE",
                    "type": "string"
                }
            ],
            "description": "ZORVRAW picture essence coding according to SMPTE RDD 54:2021"
        },
        "clipCreationTime": {
            "type": "string",
            "title": "Clip Creation Time",
            "description": "Creation time of the clip"
        },
        "clipDuration": {
            "type": "integer",
            "title": "Clip Duration",
            "description": "Duration in frames"
        },
        "clipStartFrameNumber": {
            "type": "integer",
            "title": "Clip Start Frame Number",
            "description": "Frame number of the first frame"
        },
        "clipUMID": {
            "type": "string",
            "title": "Clip UMID",
            "contentEncoding": "base64",
            "description": "SMPTE 330M basic UMID of the clip"
        },
        "videoCodec": {
            "type": "string",
            "title": "Video Codec",
            "oneOf": [
                {
                    "const": "Apple ProRes 422",
                    "type": "string"
                },
                {
                    "const": "Apple ProRes 422 HQ",
                    "type": "string"
                },
                {
                    "const": "Apple ProRes 422 LT",
                    "type": "string"
                },
                {
                    "const": "Apple ProRes 422 Proxy",
                    "type": "string"
                },
                {
                    "const": "Apple ProRes 4444",
                    "type": "string"
                },
                {
                    "const": "Apple ProRes 4444 XQ",
                    "type": "string"
                },
                {
                    "const": "ZORVCORE CBE Standard Profile",
                    "type": "string"
                },
                {
                    "const": "ZORVCORE VBE Standard Profile",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW HDE",
                    "type": "string"
                },
                {
                    "const": "ZORVRAW uncompressed",
                    "type": "string"
                }
            ],
            "description": "Codec of the video"
        },
        "videoCodecVersion": {
            "type": "string",
            "title": "Video Codec Version",
            "description": "Identifier of the codec version used by the camera"
        }
    },
    "required": [
        "clipCreationTime",
        "clipDuration",
        "clipStartFrameNumber",
        "clipUMID",
        "videoCodec"
    ]
})json")

// The frame layout admits all five texts the library writes, not only the two of other writers.
QORLIB_EMBEDDED_SCHEMA(image_size, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/image_size/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Image Size",
    "description": "Information about the image size",
    "type": "object",
    "properties": {
        "baseImageStoredSize": {
            "type": "object",
            "title": "Base Image Stored Size",
            "description": "Size of the stored decoded base image, including codec padding",
            "properties": {
                "height": {
                    "type": "integer",
                    "title": "Height",
                    "exclusiveMinimum": 0,
                    "description": "Height in pixels"
                },
                "width": {
                    "type": "integer",
                    "title": "Width",
                    "exclusiveMinimum": 0,
                    "description": "Width in pixels"
                }
            },
            "required": [
                "height",
                "width"
            ]
        },
        "baseImageSampledSize": {
            "type": "object",
            "title": "Base Image Sampled Size",
            "description": "Region of the stored base image holding the sampled base image",
            "properties": {
                "height": {
                    "type": "integer",
                    "title": "Height",
                    "exclusiveMinimum": 0,
                    "description": "Height in pixels"
                },
                "left": {
                    "type": "integer",
                    "title": "Left",
                    "minimum": 0,
                    "description": "Left edge in pixels"
                },
                "top": {
                    "type": "integer",
                    "title": "Top",
                    "minimum": 0,
                    "description": "Top edge in pixels"
                },
                "width": {
                    "type": "integer",
                    "title": "Width",
                    "exclusiveMinimum": 0,
                    "description": "Width in pixels"
                }
            },
            "required": [
                "height",
                "left",
                "top",
                "width"
            ]
        },
        "displayRect": {
            "type": "object",
            "title": "Display Rect",
            "description": "Region of the sampled image that a display shows",
            "properties": {
                "aspectRatio": {
                    "type": "string",
                    "title": "Aspect Ratio",
                    "pattern": "^[+\\-]?\\d+/\\d+$",
                    "description": "Horizontal to vertical aspect ratio of the displayed image"
                },
                "height": {
                    "type": "integer",
                    "title": "Height",
                    "exclusiveMinimum": 0,
                    "description": "Height in pixels"
                },
                "left": {
                    "type": "integer",
                    "title": "Left",
                    "minimum": 0,
                    "description": "Left edge in pixels"
                },
                "top": {
                    "type": "integer",
                    "title": "Top",
                    "minimum": 0,
                    "description": "Top edge in pixels"
                },
                "width": {
                    "type": "integer",
                    "title": "Width",
                    "exclusiveMinimum": 0,
                    "description": "Width in pixels"
                }
            },
            "required": [
                "aspectRatio",
                "height",
                "left",
                "top",
                "width"
            ]
        },
        "frameLayout": {
            "type": "string",
            "title": "Frame Layout",
            "oneOf": [
                {
                    "const": "full frame",
                    "type": "string",
                    "description": "progressive"
                },
                {
                    "const": "separate fields",
                    "type": "string",
                    "description": "interlaced"
                },
                {
                    "const": "single field",
                    "type": "string"
                },
                {
                    "const": "mixed field",
                    "type": "string"
                },
                {
                    "const": "segmented frame",
                    "type": "string"
                }
            ],
            "description": "Scanning of the frame"
        },
        "sampledRect": {
            "type": "object",
            "title": "Sampled Rect",
            "description": "Region of the stored image derived from the sensor",
            "properties": {
                "height": {
                    "type": "integer",
                    "title": "Height",
                    "exclusiveMinimum": 0,
                    "description": "Height in pixels"
                },
                "left": {
                    "type": "integer",
                    "title": "Left",
                    "minimum": 0,
                    "description": "Left edge in pixels"
                },
                "top": {
                    "type": "integer",
                    "title": "Top",
                    "minimum": 0,
                    "description": "Top edge in pixels"
                },
                "width": {
                    "type": "integer",
                    "title": "Width",
                    "exclusiveMinimum": 0,
                    "description": "Width in pixels"
                }
            },
            "required": [
                "height",
                "left",
                "top",
                "width"
            ]
        },
        "storedSize": {
            "type": "object",
            "title": "Stored Size",
            "description": "Size of the image stored in the container, including codec padding",
            "properties": {
                "height": {
                    "type": "integer",
                    "title": "Height",
                    "exclusiveMinimum": 0,
                    "description": "Height in pixels"
                },
                "width": {
                    "type": "integer",
                    "title": "Width",
                    "exclusiveMinimum": 0,
                    "description": "Width in pixels"
                }
            },
            "required": [
                "height",
                "width"
            ]
        }
    },
    "required": [
        "displayRect",
        "sampledRect",
        "storedSize"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(project_rate, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/project_rate/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Project Rate",
    "description": "Information about the project rate",
    "type": "object",
    "properties": {
        "dropframe": {
            "type": "boolean",
            "title": "Dropframe",
            "description": "Drop-frame flag"
        },
        "timebase": {
            "type": "string",
            "title": "Timebase",
            "pattern": "^[+\\-]?\\d+/\\d+$",
            "description": "Time base (edit rate) of the project"
        }
    },
    "required": [
        "dropframe",
        "timebase"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(recording_checksum_static, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/recording_checksum_static/v1-0-0",
    "$comment": "Due to technical reasons this schema is not auto generated but maintained manually",
    "title": "Checksum Static",
    "description": "Facility to detect data integrity errors",
    "type": "object",
    "properties": {
        "checksumType": {
            "type": "string",
            "title": "Checksum Type",
            "oneOf": [
                {
                    "const": "CRC32C",
                    "type": "string"
                },
                {
                    "const": "none",
                    "type": "string"
                }
            ],
            "description": "Type of the per-frame image checksum"
        }
    }
})json")

QORLIB_EMBEDDED_SCHEMA(recording_checksum_dynamic, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/recording_checksum_dynamic/v1-0-0",
    "$comment": "Due to technical reasons this schema is not auto generated but maintained manually",
    "title": "Checksum Dynamic",
    "description": "Facility to detect data integrity errors",
    "type": "object",
    "properties": {
        "checksumValue": {
            "type": "string",
            "title": "Checksum Value",
            "contentEncoding": "base64",
            "maxLength": 172,
            "description": "Checksum of the stored data of the frame"
        },
        "secondaryChecksumValue": {
            "type": "string",
            "title": "Secondary Checksum Value",
            "contentEncoding": "base64",
            "maxLength": 172,
            "description": "Second checksum of losslessly compressed frame data"
        }
    }
})json")

QORLIB_EMBEDDED_SCHEMA(recording_ptp_timestamp, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/recording/ptp_timestamp/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Precision Time Protocol (PTP) Timestamp",
    "description": "Acquisition time of the frame as elapsed nanoseconds since the SMPTE epoch (1 January 1970 00:00:00 TAI). Its relation to exposure and read-out is still to be specified.",
    "type": "object",
    "properties": {
        "nanoSeconds": {
            "type": "integer",
            "title": "Nano Seconds",
            "description": "Nanosecond offset within the second"
        },
        "seconds": {
            "type": "integer",
            "title": "Seconds",
            "description": "Seconds since the SMPTE epoch"
        }
    },
    "required": [
        "nanoSeconds",
        "seconds"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(sensor_device, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/sensor_device/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Sensor Device",
    "description": "Description of the static parameters of the imaging sensor",
    "type": "object",
    "properties": {
        "colorFilterArrayLayout": {
            "type": "string",
            "title": "Color Filter Array Layout",
            "oneOf": [
                {
                    "const": "none",
                    "type": "string"
                },
                {
                    "const": "grbg",
                    "type": "string"
                },
                {
                    "const": "gbrg",
                    "type": "string"
                },
                {
                    "const": "bggr",
                    "type": "string"
                },
                {
                    "const": "rggb",
                    "type": "string"
                }
            ],
            "description": "Layout of the color filter array"
        },
        "sensorDimensions": {
            "type": "object",
            "title": "Sensor Dimensions",
            "description": "Light-sensitive area in mm",
            "properties": {
                "height": {
                    "type": "number",
                    "title": "Height",
                    "exclusiveMinimum": 0,
                    "description": "Height in mm"
                },
                "width": {
                    "type": "number",
                    "title": "Width",
                    "exclusiveMinimum": 0,
                    "description": "Width in mm"
                }
            },
            "required": [
                "height",
                "width"
            ]
        },
        "sensorName": {
            "type": "string",
            "title": "Sensor Name",
            "oneOf": [
                {
                    "const": "SENVA III",
                    "type": "string"
                },
                {
                    "const": "SENVA III S3Z",
                    "type": "string"
                },
                {
                    "const": "SENVA III S2Z",
                    "type": "string"
                },
                {
                    "const": "SENVA IV 4:3",
                    "type": "string"
                },
                {
                    "const": "SENVA IV 16:9",
                    "type": "string"
                }
            ],
            "description": "Name of the sensor"
        },
        "sensorPixelPitch": {
            "type": "number",
            "title": "Sensor Pixel Pitch",
            "exclusiveMinimum": 0,
            "description": "Pixel pitch in micrometer"
        }
    },
    "required": [
        "sensorDimensions",
        "sensorName",
        "sensorPixelPitch"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(sensor_state_static, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/sensor_state_static/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Sensor State",
    "description": "Description of the dynamic parameters of the imaging sensor",
    "type": "object",
    "properties": {
        "acquisitionRect": {
            "type": "object",
            "title": "Acquisition Rect",
            "description": "Region of the image sampled from the sensor",
            "properties": {
                "height": {
                    "type": "integer",
                    "title": "Height",
                    "exclusiveMinimum": 0,
                    "description": "Height in pixels"
                },
                "left": {
                    "type": "integer",
                    "title": "Left",
                    "minimum": 0,
                    "description": "Left edge in pixels"
                },
                "top": {
                    "type": "integer",
                    "title": "Top",
                    "minimum": 0,
                    "description": "Top edge in pixels"
                },
                "width": {
                    "type": "integer",
                    "title": "Width",
                    "exclusiveMinimum": 0,
                    "description": "Width in pixels"
                }
            },
            "required": [
                "height",
                "left",
                "top",
                "width"
            ]
        },
        "burstDenoise": {
            "type": "boolean",
            "title": "Burst Denoise",
            "description": "Whether the enhanced sensitivity mode is active"
        },
        "imageReversal": {
            "type": "object",
            "title": "Image Reversal",
            "description": "Horizontal and vertical reversal of the image",
            "properties": {
                "horizontal": {
                    "type": "integer",
                    "title": "Horizontal",
                    "description": "Flags for mirroring across vertical centerline"
                },
                "vertical": {
                    "type": "integer",
                    "title": "Vertical",
                    "description": "Flags for mirroring across horizontal centerline"
                }
            }
        },
        "userPixelMasking": {
            "type": "object",
            "title": "User Pixel Masking",
            "description": "User-supplied sensor defect correction",
            "properties": {
                "userPixelMaskActive": {
                    "type": "boolean",
                    "title": "User Pixel Mask Active",
                    "description": "Whether user pixel masking is active"
                },
                "userPixelMaskData": {
                    "type": "string",
                    "title": "User Pixel Mask Data",
                    "contentEncoding": "base64",
                    "maxLength": 87384,
                    "description": "Opaque mask data"
                }
            },
            "required": [
                "userPixelMaskActive",
                "userPixelMaskData"
            ]
        }
    },
    "required": [
        "acquisitionRect",
        "burstDenoise",
        "imageReversal"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(sensor_state_dynamic, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/sensor_state_dynamic/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Sensor State",
    "description": "Description of the dynamic parameters of the imaging sensor",
    "type": "object",
    "properties": {
        "averagedFrames": {
            "type": "integer",
            "title": "Averaged Frames",
            "exclusiveMinimum": 0,
            "description": "Number of sensor frames averaged into this frame"
        },
        "exposureCompensation": {
            "type": "number",
            "title": "Exposure Compensation",
            "description": "Exposure compensation expressed in density"
        },
        "exposureIndex": {
            "type": "integer",
            "title": "Exposure Index",
            "exclusiveMinimum": 0,
            "description": "Exposure index on the linear ISO/ASA scale"
        },
        "exposureTime": {
            "type": "string",
            "title": "Exposure Time",
            "pattern": "^[+\\-]?\\d+/\\d+$",
            "description": "Exposure time in seconds"
        },
        "sensorSampleRate": {
            "type": "string",
            "title": "Sensor Sample Rate",
            "pattern": "^[+\\-]?\\d+/\\d+$",
            "description": "Sensor sampling rate in frames per second"
        }
    },
    "required": [
        "averagedFrames",
        "exposureIndex",
        "exposureTime",
        "sensorSampleRate"
    ]
})json")

} // namespace QorLib::EmbeddedResource
