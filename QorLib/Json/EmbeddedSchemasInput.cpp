// The input-file schemas (decoder parameters, metadata overrides) and the envelope of the
// metadata-extraction document.
// Draft-07 texts; the schema host is spliced in where an identifier or reference names it.

#include "Json/EmbeddedSchemaDefine.h"

namespace QorLib::EmbeddedResource {

// Defines three JSON schema texts that constrain the decoder parameters, the metadata overrides
// and the layout of an extracted-metadata document. Each text is one string joined from adjacent
// literals: the raw literal closes inside "$id", the host macro supplies its characters, and a
// second raw literal resumes with the path, so that macro must expand to a string literal.
// Everything between the json delimiters is schema content, so a C++ comment there would corrupt
// the JSON. Parameters and overrides reject unknown top-level keys, while their nested objects and
// the extraction envelope accept extra ones. A "default" only annotates; validation itself inserts
// no value.
QORLIB_EMBEDDED_SCHEMA(parameters, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/qor/parameters/v1-0-1",
    "$comment": "Parameters shared by qor-cmd and qor-qt",
    "title": "Parameters",
    "description": "Parameters for processing ZORVRAW, ZORVCORE or RGB video data.",
    "type": "object",
    "properties": {
        "inputCrop": {
            "type": "object",
            "title": "Input Crop",
            "description": "ZORVRAW and ZORVCORE: Rectangle within the sampled area of the input image data to be processed.",
            "properties": {
                "displayXOffsetOverride": {"type": "integer", "minimum": 0},
                "displayYOffsetOverride": {"type": "integer", "minimum": 0},
                "displayWidthOverride": {"type": "integer", "minimum": 4},
                "displayHeightOverride": {"type": "integer", "minimum": 4}
            },
            "required": ["displayXOffsetOverride", "displayYOffsetOverride", "displayWidthOverride", "displayHeightOverride"]
        },
        "outputScaling": {
            "type": "object",
            "title": "Output Scaling",
            "description": "ZORVRAW and ZORVCORE",
            "properties": {
                "targetWidth": {"type": "integer", "minimum": 1, "maximum": 8192},
                "targetHeight": {"type": "integer", "minimum": 1, "maximum": 8192}
            },
            "required": ["targetWidth", "targetHeight"]
        },
        "applyFlip": {"type": "boolean", "default": false, "description": "ZORVRAW and ZORVCORE"},
        "applyFlop": {"type": "boolean", "default": false, "description": "ZORVRAW and ZORVCORE"},
        "exposureIndexOverride": {"type": "integer", "minimum": 160, "maximum": 6400, "description": "ZORVRAW and ZORVCORE"},
        "colorTemperatureOverride": {"type": "integer", "minimum": 2000, "maximum": 11000, "description": "ZORVRAW and ZORVCORE"},
        "tintOverride": {"type": "number", "minimum": -16.0, "maximum": 16.0, "description": "ZORVRAW and ZORVCORE"},
        "debayer": {
            "type": "object",
            "description": "ZORVRAW only",
            "properties": {
                "mode": {"type": "string", "oneOf": [{"const": "DBQ5HW"}, {"const": "DBQ5SW"}, {"const": "DBQ7HW"}, {"const": "DBQ7SW"}, {"const": "proxy4x4"}]},
                "dbq5SwParams": {
                    "type": "object",
                    "properties": {
                        "finetuneRed": {"type": "integer", "minimum": 0, "maximum": 100, "default": 100},
                        "finetuneGreen": {"type": "integer", "minimum": 0, "maximum": 100, "default": 100},
                        "finetuneBlue": {"type": "integer", "minimum": 0, "maximum": 100, "default": 50}
                    },
                    "required": ["finetuneRed", "finetuneGreen", "finetuneBlue"]
                }
            },
            "required": ["mode"]
        },
        "inputBinning": {"type": "string", "oneOf": [{"const": "off"}, {"const": "bin2x2"}, {"const": "bin4x4"}], "default": "off", "description": "ZORVRAW only"},
        "userPixelMask": {
            "type": "object",
            "description": "ZORVRAW only",
            "properties": {
                "pixelCoordinate": {
                    "type": "array",
                    "items": {
                        "type": "object",
                        "properties": {
                            "xPos": {"type": "integer", "minimum": 1},
                            "yPos": {"type": "integer", "minimum": 1}
                        },
                        "required": ["xPos", "yPos"]
                    }
                }
            },
            "required": ["pixelCoordinate"]
        },
        "textureGen1Override": {
            "type": "object",
            "description": "ZORVRAW only",
            "properties": {
                "noiseReductionModeOverride": {"type": "string", "oneOf": [{"const": "off"}, {"const": "dnz1"}, {"const": "dnz2"}], "default": "off"},
                "noiseReductionStrengthOverride": {"type": "number", "minimum": 1.0, "maximum": 3.5},
                "sharpnessOverride": {"type": "number", "minimum": -5.0, "maximum": 35.0},
                "detailOverride": {"type": "number", "minimum": -5.0, "maximum": 5.0}
            }
        },
        "transferCurveOverride": {"type": "string", "oneOf": [{"const": "Kurv3"}, {"const": "Kurv4"}], "description": "ZORVRAW only"},
        "proxyMode": {"type": "string", "oneOf": [{"const": "none"}, {"const": "fullBase"}, {"const": "halfBase"}, {"const": "quarterBase"}], "default": "none", "description": "ZORVCORE only"}
    },
    "unevaluatedProperties": false,
    "additionalProperties": false
})json")

QORLIB_EMBEDDED_SCHEMA(overrides, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/qor/overrides/v1-0-0",
    "$comment": "Allowed Metadata Overrides",
    "title": "Overrides",
    "description": "Overrides for inaccurate metadata in clip when processing or copying ZORVRAW, ZORVCORE or RGB video data.",
    "type": "object",
    "properties": {
        "cinematographer": {"type": "string", "title": "Cinematographer", "description": "Name of the director of photography / cinematographer"},
        "circleTake": {"type": "boolean", "title": "Circle Take", "description": "Flag for marking good takes"},
        "clipStartFrameNumber": {"type": "integer", "title": "Clip Start Frame Number", "description": "Frame number of the first frame of the clip"},
        "director": {"type": "string", "title": "Director", "description": "Name of the director"},
        "episode": {"type": "string", "title": "Episode", "description": "Name of the episode"},
        "imageReversal": {
            "type": "object",
            "title": "Image Reversal",
            "description": "Horizontal and vertical reversal of the image",
            "properties": {
                "horizontal": {"type": "integer", "title": "Flop", "description": "Flags for mirroring across vertical centerline"},
                "vertical": {"type": "integer", "title": "Flip", "description": "Flags for mirroring across horizontal centerline"}
            }
        },
        "lensSqueezeFactor": {"type": "string", "pattern": "^[+\\-]?\\d+/\\d+$", "title": "Lens Squeeze Factor", "description": "Anamorphic squeeze factor of the lens. Also adapts the displayRect.aspectRatio accordingly."},
        "location": {"type": "string", "title": "Location", "description": "Location of the shooting"},
        "production": {"type": "string", "title": "Production", "description": "Name of the production"},
        "productionCompany": {"type": "string", "title": "Production Company", "description": "Name of the production company"},
        "scene": {"type": "string", "title": "Scene", "description": "Scene name"},
        "season": {"type": "string", "title": "Season", "description": "Name of the season / series"},
        "shootingDay": {"type": "integer", "exclusiveMinimum": 0, "title": "Shooting Day", "description": "Day of shooting (counting)"},
        "take": {"type": "string", "title": "Take", "description": "Take number or name"},
        "userInfo": {
            "type": "array",
            "minLength": 0,
            "items": {
                "type": "object",
                "title": "User Info",
                "description": "Additional user-supplied information",
                "properties": {
                    "key": {"type": "string", "title": "Key", "description": "Key of the custom user info, in reverse domain name notation"},
                    "value": {"type": "string", "title": "Value", "description": "Value of the custom user info"}
                },
                "required": ["key", "value"]
            }
        }
    },
    "unevaluatedProperties": false,
    "additionalProperties": false
})json")

QORLIB_EMBEDDED_SCHEMA(metadata_extraction_format, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/metadata_output/v2-2-0",
    "title": "ZORV JSON metadata extraction",
    "description": "Clip based, descriptive and frame based metadata of the clip",
    "type": "object",
    "properties": {
        "zorvJsonHeader": {
            "type": "object",
            "title": "Header",
            "description": "Origin of the document",
            "properties": {
                "software": {"type": "string", "title": "Software", "description": "Name of the writing software"},
                "softwareVersion": {"type": "string", "title": "Software Version", "description": "Version of the writing software"},
                "mxfFileName": {"type": "string", "title": "MXF File Name", "description": "Name of the clip file the metadata came from"},
                "fileCreationDate": {"type": "string", "title": "File Creation Date", "description": "Date and time of the extraction"},
                "jsonSchemaUri": {"type": "string", "title": "JSON Schema URI", "description": "URI of the schema the document follows"},
                "osVersion": {"type": "string", "title": "OS Version", "description": "Operating system name and version"}
            },
            "required": ["software", "softwareVersion", "mxfFileName", "fileCreationDate", "jsonSchemaUri", "osVersion"]
        },
        "clipBasedMetadataSets": {
            "type": "array",
            "title": "Clip Based Metadata Sets",
            "description": "Metadata sets holding for the whole clip",
            "items": [
                {
                    "type": "object",
                    "properties": {
                        "metadataSetName": {"type": "string"},
                        "metadataSetSchemaUri": {"type": "string"},
                        "metadataSetPayload": {"type": "object"}
                    },
                    "required": ["metadataSetName", "metadataSetSchemaUri", "metadataSetPayload"]
                }
            ]
        },
        "descriptiveMetadataSets": {
            "type": "array",
            "title": "Descriptive Metadata Sets",
            "description": "Descriptive metadata sets of the clip",
            "items": [
                {
                    "type": "object",
                    "properties": {
                        "metadataSetName": {"type": "string"},
                        "metadataSetSchemaUri": {"type": "string"},
                        "metadataSetPayload": {"type": "object"},
                        "originalPayload": {
                            "type": "object",
                            "description": "Payload as found in the clip, when it could not be parsed",
                            "properties": {
                                "contentType": {"type": "string"},
                                "content": {"type": ["object", "string"]}
                            },
                            "required": ["contentType", "content"]
                        }
                    },
                    "required": ["metadataSetName", "metadataSetSchemaUri"]
                }
            ]
        },
        "frameBasedMetadata": {
            "type": "object",
            "title": "Frame Based Metadata",
            "description": "Metadata sets of every frame",
            "properties": {
                "schemaUris": {"type": "object", "description": "Schema URI per metadata set name"},
                "frames": {
                    "type": "array",
                    "items": [
                        {
                            "type": "object",
                            "properties": {
                                "frameNo": {"type": "integer"},
                                "timecode": {"type": "string"},
                                "frameBasedMetadataSets": {"type": "object"}
                            },
                            "required": ["frameBasedMetadataSets"]
                        }
                    ]
                }
            },
            "required": ["schemaUris", "frames"]
        }
    },
    "required": ["zorvJsonHeader", "clipBasedMetadataSets", "frameBasedMetadata", "descriptiveMetadataSets"]
})json")

} // namespace QorLib::EmbeddedResource
