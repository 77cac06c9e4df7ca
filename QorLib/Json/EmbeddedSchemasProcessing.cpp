// Schemas of the processing and colour sets.
// Draft-07 texts; the schema host is spliced in where an identifier or reference names it.

#include "Json/EmbeddedSchemaDefine.h"

namespace QorLib::EmbeddedResource {

QORLIB_EMBEDDED_SCHEMA(processing_zorv2_video_params, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/zorv2_video_params/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "ZORV Video Parameters Gen2",
    "description": "LUT design for KLK-2 parametric video looks",
    "type": "object",
    "properties": {
        "blackGamma": {
            "type": "number",
            "title": "Black Gamma",
            "minimum": 0,
            "maximum": 1,
            "description": "Black gamma"
        },
        "gamma": {
            "type": "number",
            "title": "Gamma",
            "minimum": 0.5,
            "maximum": 2,
            "description": "Gamma"
        },
        "knee": {
            "type": "number",
            "title": "Knee",
            "minimum": 0,
            "maximum": 1,
            "description": "Knee"
        },
        "lut3DID": {
            "type": "string",
            "title": "Lut3 DID",
            "pattern": "^[A-Za-z_][A-Za-z0-9_\\.\\:\\-]*$",
            "description": "Identifier of the LUT"
        },
        "saturation": {
            "type": "number",
            "title": "Saturation",
            "minimum": 0,
            "maximum": 2,
            "description": "Saturation"
        },
        "saturationByHue": {
            "type": "object",
            "title": "Saturation By Hue",
            "description": "Saturation per hue",
            "properties": {
                "blue": {
                    "type": "number",
                    "title": "Blue",
                    "minimum": 0,
                    "maximum": 2,
                    "description": "Saturation of blue"
                },
                "cyan": {
                    "type": "number",
                    "title": "Cyan",
                    "minimum": 0,
                    "maximum": 2,
                    "description": "Saturation of cyan"
                },
                "green": {
                    "type": "number",
                    "title": "Green",
                    "minimum": 0,
                    "maximum": 2,
                    "description": "Saturation of green"
                },
                "magenta": {
                    "type": "number",
                    "title": "Magenta",
                    "minimum": 0,
                    "maximum": 2,
                    "description": "Saturation of magenta"
                },
                "red": {
                    "type": "number",
                    "title": "Red",
                    "minimum": 0,
                    "maximum": 2,
                    "description": "Saturation of red"
                },
                "yellow": {
                    "type": "number",
                    "title": "Yellow",
                    "minimum": 0,
                    "maximum": 2,
                    "description": "Saturation of yellow"
                }
            },
            "required": [
                "blue",
                "cyan",
                "green",
                "magenta",
                "red",
                "yellow"
            ]
        },
        "videoGamma": {
            "type": "object",
            "title": "Video Gamma",
            "description": "Per-channel video gamma",
            "properties": {
                "r": {
                    "type": "number",
                    "title": "R",
                    "minimum": 0.5,
                    "maximum": 2,
                    "description": "Red"
                },
                "g": {
                    "type": "number",
                    "title": "G",
                    "minimum": 0.5,
                    "maximum": 2,
                    "description": "Green"
                },
                "b": {
                    "type": "number",
                    "title": "B",
                    "minimum": 0.5,
                    "maximum": 2,
                    "description": "Blue"
                }
            },
            "required": [
                "r",
                "g",
                "b"
            ]
        },
        "videoPedestal": {
            "type": "object",
            "title": "Video Pedestal",
            "description": "Per-channel pedestal",
            "properties": {
                "r": {
                    "type": "number",
                    "title": "R",
                    "minimum": -0.3,
                    "maximum": 0.3,
                    "description": "Red"
                },
                "g": {
                    "type": "number",
                    "title": "G",
                    "minimum": -0.3,
                    "maximum": 0.3,
                    "description": "Green"
                },
                "b": {
                    "type": "number",
                    "title": "B",
                    "minimum": -0.3,
                    "maximum": 0.3,
                    "description": "Blue"
                }
            },
            "required": [
                "r",
                "g",
                "b"
            ]
        },
        "videoSlope": {
            "type": "object",
            "title": "Video Slope",
            "description": "Per-channel slope",
            "properties": {
                "r": {
                    "type": "number",
                    "title": "R",
                    "minimum": 0.5,
                    "maximum": 2,
                    "description": "Red"
                },
                "g": {
                    "type": "number",
                    "title": "G",
                    "minimum": 0.5,
                    "maximum": 2,
                    "description": "Green"
                },
                "b": {
                    "type": "number",
                    "title": "B",
                    "minimum": 0.5,
                    "maximum": 2,
                    "description": "Blue"
                }
            },
            "required": [
                "r",
                "g",
                "b"
            ]
        }
    },
    "required": [
        "blackGamma",
        "gamma",
        "knee",
        "saturation",
        "saturationByHue",
        "videoGamma",
        "videoPedestal",
        "videoSlope"
    ]
})json")

// The DRT type admits "Custom", which the library writes, beside the lower-case spelling of other writers.
QORLIB_EMBEDDED_SCHEMA(processing_custom_lut3d_design, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/custom_lut3d_design/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Custom 3D LUT Design Data",
    "description": "Description of custom design data for a 3D LUT",
    "type": "object",
    "properties": {
        "lut3DCDLApplied": {
            "type": "boolean",
            "title": "Lut3 DCDLApplied",
            "description": "Whether the CDL is already applied"
        },
        "lut3DDesignKey": {
            "type": "string",
            "title": "Lut3 DDesign Key",
            "maxLength": 63,
            "description": "Key of the design data, in reverse domain name notation"
        },
        "lut3DDesignValue": {
            "type": "string",
            "title": "Lut3 DDesign Value",
            "contentEncoding": "base64",
            "maxLength": 6990508,
            "description": "Opaque design data"
        },
        "lut3DDrtType": {
            "type": "string",
            "title": "Lut3 DDrt Type",
            "oneOf": [
                {
                    "const": "ZORV",
                    "type": "string"
                },
                {
                    "const": "custom",
                    "type": "string"
                },
                {
                    "const": "Custom",
                    "type": "string"
                }
            ],
            "description": "Display render transform type of the LUT"
        },
        "lut3DFilename": {
            "type": "string",
            "title": "Lut3 DFilename",
            "maxLength": 63,
            "description": "Name of the file that held the LUT data"
        },
        "lut3DID": {
            "type": "string",
            "title": "Lut3 DID",
            "pattern": "^[A-Za-z_][A-Za-z0-9_\\.\\:\\-]*$",
            "description": "Identifier of the LUT"
        }
    },
    "required": [
        "lut3DDesignKey",
        "lut3DDesignValue",
        "lut3DID"
    ]
})json")

// The design items refer to the two design schemas by their absolute identifiers; the schema store
// resolves them, never a network.
QORLIB_EMBEDDED_SCHEMA(processing_color, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/color/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Color",
    "description": "Information about log-based color processing",
    "type": "object",
    "properties": {
        "cdl": {
            "type": "object",
            "title": "Cdl",
            "description": "ASC color decision list",
            "properties": {
                "cdlSlope": {
                    "type": "object",
                    "title": "Cdl Slope",
                    "description": "Slope",
                    "properties": {
                        "r": {
                            "type": "number",
                            "title": "R",
                            "description": "Red"
                        },
                        "g": {
                            "type": "number",
                            "title": "G",
                            "description": "Green"
                        },
                        "b": {
                            "type": "number",
                            "title": "B",
                            "description": "Blue"
                        }
                    },
                    "required": [
                        "r",
                        "g",
                        "b"
                    ]
                },
                "cdlOffset": {
                    "type": "object",
                    "title": "Cdl Offset",
                    "description": "Offset",
                    "properties": {
                        "r": {
                            "type": "number",
                            "title": "R",
                            "description": "Red"
                        },
                        "g": {
                            "type": "number",
                            "title": "G",
                            "description": "Green"
                        },
                        "b": {
                            "type": "number",
                            "title": "B",
                            "description": "Blue"
                        }
                    },
                    "required": [
                        "r",
                        "g",
                        "b"
                    ]
                },
                "cdlPower": {
                    "type": "object",
                    "title": "Cdl Power",
                    "description": "Power",
                    "properties": {
                        "r": {
                            "type": "number",
                            "title": "R",
                            "description": "Red"
                        },
                        "g": {
                            "type": "number",
                            "title": "G",
                            "description": "Green"
                        },
                        "b": {
                            "type": "number",
                            "title": "B",
                            "description": "Blue"
                        }
                    },
                    "required": [
                        "r",
                        "g",
                        "b"
                    ]
                },
                "cdlSaturation": {
                    "type": "number",
                    "title": "Cdl Saturation",
                    "description": "Saturation"
                },
                "lut3DID": {
                    "type": "string",
                    "title": "Lut3 DID",
                    "pattern": "^[A-Za-z_][A-Za-z0-9_\\.\\:\\-]*$",
                    "description": "The 3D LUT this CDL belongs to"
                }
            },
            "required": [
                "cdlSlope",
                "cdlOffset",
                "cdlPower",
                "cdlSaturation"
            ]
        },
        "lookApplied": {
            "type": "boolean",
            "title": "Look Applied",
            "description": "Whether CDL, log-to-log 3D LUT and display 3D LUT were applied to produce the output"
        },
        "lookInfo": {
            "type": "object",
            "title": "Look Info",
            "description": "Descriptive properties of the look",
            "properties": {
                "lookFilename": {
                    "type": "string",
                    "title": "Look Filename",
                    "maxLength": 63,
                    "description": "Name of the look file loaded in the camera"
                },
                "lookIntensity": {
                    "type": "integer",
                    "title": "Look Intensity",
                    "minimum": 10,
                    "maximum": 100,
                    "description": "Look intensity in percent"
                },
                "lookModified": {
                    "type": "boolean",
                    "title": "Look Modified",
                    "description": "Whether CDL or 3D LUT were changed after the look file was loaded"
                },
                "lookNote": {
                    "type": "string",
                    "title": "Look Note",
                    "maxLength": 1023,
                    "description": "User note of the look file; a .klk4 look file with an SDR and an HDR LUT of custom DRT type holds only 31 ASCII bytes"
                }
            },
            "required": [
                "lookModified"
            ]
        },
        "lut3D": {
            "type": "array",
            "title": "Lut3 D",
            "minLength": 1,
            "description": "3D LUTs",
            "items": {
                "type": "object",
                "properties": {
                    "lut3DData": {
                        "type": "string",
                        "title": "Lut3 DData",
                        "contentEncoding": "base64",
                        "maxLength": 2197000,
                        "description": "LUT data: RGB interleaved unsigned 16 bit values, big-endian"
                    },
                    "lut3DID": {
                        "type": "string",
                        "title": "Lut3 DID",
                        "pattern": "^[A-Za-z_][A-Za-z0-9_\\.\\:\\-]*$",
                        "description": "Identifier of the LUT"
                    },
                    "lut3DMeshPoints": {
                        "type": "integer",
                        "title": "Lut3 DMesh Points",
                        "exclusiveMinimum": 0,
                        "description": "Mesh points per channel"
                    },
                    "lut3DNormalization": {
                        "type": "object",
                        "title": "Lut3 DNormalization",
                        "description": "Offset and gain normalizing the signal after the LUT",
                        "properties": {
                            "gain": {
                                "type": "number",
                                "title": "Gain",
                                "description": "Normalization gain"
                            },
                            "offset": {
                                "type": "number",
                                "title": "Offset",
                                "description": "Normalization offset"
                            }
                        },
                        "required": [
                            "gain",
                            "offset"
                        ]
                    },
                    "lut3DScalingFactor": {
                        "type": "integer",
                        "title": "Lut3 DScaling Factor",
                        "description": "Factor applied to the stored values"
                    },
                    "lut3DSourceColorSpace": {
                        "type": "object",
                        "title": "Lut3 DSource Color Space",
                        "description": "Color space of the LUT input",
                        "properties": {
                            "primaries": {
                                "type": "string",
                                "title": "Primaries",
                                "oneOf": [
                                    {
                                        "const": "Rec.709",
                                        "type": "string"
                                    },
                                    {
                                        "const": "P3",
                                        "type": "string"
                                    },
                                    {
                                        "const": "Rec.2020",
                                        "type": "string"
                                    },
                                    {
                                        "const": "AP0",
                                        "type": "string"
                                    },
                                    {
                                        "const": "GMX3",
                                        "type": "string"
                                    },
                                    {
                                        "const": "GMX4",
                                        "type": "string"
                                    }
                                ]
                            },
                            "whitePoint": {
                                "type": "string",
                                "title": "White Point",
                                "oneOf": [
                                    {
                                        "const": "D60",
                                        "type": "string"
                                    },
                                    {
                                        "const": "DCI",
                                        "type": "string"
                                    },
                                    {
                                        "const": "D65",
                                        "type": "string"
                                    }
                                ]
                            },
                            "transferCurve": {
                                "type": "string",
                                "title": "Transfer Curve",
                                "oneOf": [
                                    {
                                        "const": "BT.1886",
                                        "type": "string"
                                    },
                                    {
                                        "const": "DCI",
                                        "type": "string"
                                    },
                                    {
                                        "const": "PQ",
                                        "type": "string"
                                    },
                                    {
                                        "const": "HLG",
                                        "type": "string"
                                    },
                                    {
                                        "const": "Kurv3",
                                        "type": "string"
                                    },
                                    {
                                        "const": "Kurv4",
                                        "type": "string"
                                    },
                                    {
                                        "const": "linear",
                                        "type": "string"
                                    }
                                ]
                            }
                        },
                        "required": [
                            "primaries",
                            "whitePoint",
                            "transferCurve"
                        ]
                    },
                    "lut3DTargetColorSpace": {
                        "type": "object",
                        "title": "Lut3 DTarget Color Space",
                        "description": "Color space of the LUT output",
                        "properties": {
                            "primaries": {
                                "type": "string",
                                "title": "Primaries",
                                "oneOf": [
                                    {
                                        "const": "Rec.709",
                                        "type": "string"
                                    },
                                    {
                                        "const": "P3",
                                        "type": "string"
                                    },
                                    {
                                        "const": "Rec.2020",
                                        "type": "string"
                                    },
                                    {
                                        "const": "AP0",
                                        "type": "string"
                                    },
                                    {
                                        "const": "GMX3",
                                        "type": "string"
                                    },
                                    {
                                        "const": "GMX4",
                                        "type": "string"
                                    }
                                ]
                            },
                            "whitePoint": {
                                "type": "string",
                                "title": "White Point",
                                "oneOf": [
                                    {
                                        "const": "D60",
                                        "type": "string"
                                    },
                                    {
                                        "const": "DCI",
                                        "type": "string"
                                    },
                                    {
                                        "const": "D65",
                                        "type": "string"
                                    }
                                ]
                            },
                            "transferCurve": {
                                "type": "string",
                                "title": "Transfer Curve",
                                "oneOf": [
                                    {
                                        "const": "BT.1886",
                                        "type": "string"
                                    },
                                    {
                                        "const": "DCI",
                                        "type": "string"
                                    },
                                    {
                                        "const": "PQ",
                                        "type": "string"
                                    },
                                    {
                                        "const": "HLG",
                                        "type": "string"
                                    },
                                    {
                                        "const": "Kurv3",
                                        "type": "string"
                                    },
                                    {
                                        "const": "Kurv4",
                                        "type": "string"
                                    },
                                    {
                                        "const": "linear",
                                        "type": "string"
                                    }
                                ]
                            }
                        },
                        "required": [
                            "primaries",
                            "whitePoint",
                            "transferCurve"
                        ]
                    }
                },
                "required": [
                    "lut3DData",
                    "lut3DMeshPoints",
                    "lut3DNormalization",
                    "lut3DScalingFactor",
                    "lut3DSourceColorSpace",
                    "lut3DTargetColorSpace"
                ]
            }
        },
        "lut3DDesign": {
            "type": "array",
            "title": "Lut3 DDesign",
            "description": "Design data of the 3D LUTs",
            "items": {
                "type": "object",
                "properties": {
                    "lut3DDesignZORVVideoParamsV2": {
                        "title": "Lut3 DDesign ZORVVideo Params V2",
                        "$ref": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/zorv2_video_params/v1-0-0"
                    },
                    "lut3DDesignCustom": {
                        "title": "Lut3 DDesign Custom",
                        "$ref": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/custom_lut3d_design/v1-1-0"
                    }
                }
            }
        },
        "sceneColorEncoding": {
            "type": "object",
            "title": "Scene Color Encoding",
            "description": "Encoding of the input to CDL and log-to-log 3D LUT",
            "properties": {
                "sceneColorEncodingPrimaries": {
                    "type": "string",
                    "title": "Scene Color Encoding Primaries",
                    "oneOf": [
                        {
                            "const": "GMX3",
                            "type": "string"
                        },
                        {
                            "const": "GMX4",
                            "type": "string"
                        }
                    ]
                },
                "sceneColorEncodingWhitePoint": {
                    "type": "string",
                    "title": "Scene Color Encoding White Point",
                    "oneOf": [
                        {
                            "const": "D60",
                            "type": "string"
                        },
                        {
                            "const": "D65",
                            "type": "string"
                        }
                    ]
                },
                "sceneColorEncodingTransferCurve": {
                    "type": "string",
                    "title": "Scene Color Encoding Transfer Curve",
                    "oneOf": [
                        {
                            "const": "Kurv3",
                            "type": "string"
                        },
                        {
                            "const": "Kurv4",
                            "type": "string"
                        },
                        {
                            "const": "linear",
                            "type": "string"
                        }
                    ]
                }
            },
            "required": [
                "sceneColorEncodingPrimaries",
                "sceneColorEncodingWhitePoint",
                "sceneColorEncodingTransferCurve"
            ]
        },
        "tbcc": {
            "type": "object",
            "title": "Tbcc",
            "description": "Table based color correction",
            "properties": {
                "tbccForwardDataSets": {
                    "type": "array",
                    "title": "Tbcc Forward Data Sets",
                    "maxLength": 16,
                    "description": "Forward data sets",
                    "items": {
                        "type": "string",
                        "contentEncoding": "base64"
                    }
                },
                "tbccForwardFilterMap": {
                    "type": "array",
                    "title": "Tbcc Forward Filter Map",
                    "maxLength": 16,
                    "description": "Map from ND filter index to forward data set",
                    "items": {
                        "type": "integer",
                        "minimum": 0,
                        "maximum": 255
                    }
                },
                "tbccInverseDataSets": {
                    "type": "array",
                    "title": "Tbcc Inverse Data Sets",
                    "maxLength": 16,
                    "description": "Inverse data sets",
                    "items": {
                        "type": "string",
                        "contentEncoding": "base64"
                    }
                },
                "tbccInverseFilterMap": {
                    "type": "array",
                    "title": "Tbcc Inverse Filter Map",
                    "maxLength": 16,
                    "description": "Map from ND filter index to inverse data set",
                    "items": {
                        "type": "integer",
                        "minimum": 0,
                        "maximum": 255
                    }
                }
            },
            "required": [
                "tbccForwardDataSets",
                "tbccForwardFilterMap"
            ]
        },
        "videoRenderingVersion": {
            "type": "string",
            "title": "Video Rendering Version",
            "description": "Version of the video rendering transform used by the camera"
        }
    },
    "required": [
        "cdl",
        "lookApplied",
        "lookInfo",
        "lut3D",
        "sceneColorEncoding"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(processing, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/v1-1-2",
    "$comment": "Due to technical reasons this schema is not auto generated but maintained manually",
    "title": "Processing",
    "description": "Information about processing",
    "type": "object",
    "properties": {
        "imageProcessingModel": {
            "type": "string",
            "title": "Image Processing Model",
            "oneOf": [
                {
                    "const": "ImageProcessingGen1",
                    "type": "string"
                },
                {
                    "const": "ImageProcessingGen2",
                    "type": "string"
                },
                {
                    "const": "ImageProcessingGen3",
                    "type": "string"
                }
            ],
            "description": "Image processing model to apply"
        },
        "imageProcessingVersion": {
            "type": "string",
            "title": "Image Processing Version",
            "description": "Version of the image processing software used for the recorded essence"
        },
        "minimumRequiredImageProcessingVersion": {
            "type": "string",
            "title": "Minimum Required Image Processing Version",
            "description": "Oldest image processing version that processes the essence correctly"
        },
        "imageProcessingModelParameterTables": {
            "type": "array",
            "title": "Image Processing Model Parameter Tables",
            "description": "Parameter tables of the image processing model(s)",
            "items": {
                "type": "object",
                "properties": {
                    "imageProcessingModelParametersData": {
                        "type": "string",
                        "title": "Image Processing Model Parameters Data",
                        "contentEncoding": "base64",
                        "description": "Data of the table"
                    },
                    "imageProcessingModelParametersName": {
                        "type": "string",
                        "title": "Image Processing Model Parameters Name",
                        "description": "Name of the table"
                    },
                    "imageProcessingModelParametersVersion": {
                        "type": "string",
                        "title": "Image Processing Model Parameters Version",
                        "description": "Version of the table"
                    }
                },
                "required": [
                    "imageProcessingModelParametersData",
                    "imageProcessingModelParametersName",
                    "imageProcessingModelParametersVersion"
                ]
            }
        },
        "blackLevelOffset": {
            "type": "integer",
            "title": "Black Level Offset",
            "minimum": 0,
            "description": "Sample value that stands for true sensor black"
        },
        "maxSampleValue": {
            "type": "integer",
            "title": "Max Sample Value",
            "minimum": 0,
            "description": "Largest unsigned sample value of uncompressed data"
        }
    },
    "required": [
        "imageProcessingModel"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(processing_texture, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/texture/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Texture",
    "description": "Texture",
    "type": "object",
    "properties": {
        "temporalProcessingApplied": {
            "type": "boolean",
            "title": "Temporal Processing Applied",
            "description": "Whether temporal processing was applied to produce the output"
        },
        "textureApplied": {
            "type": "boolean",
            "title": "Texture Applied",
            "description": "Whether the texture was applied"
        },
        "textureGen1": {
            "type": "object",
            "title": "Texture Gen1",
            "description": "Texture parameters of generation 1",
            "properties": {
                "textureGen1NoiseReduction": {
                    "type": "object",
                    "title": "Texture Gen1 Noise Reduction",
                    "description": "Noise reduction",
                    "properties": {
                        "noiseReductionMode": {
                            "type": "string",
                            "title": "Noise Reduction Mode",
                            "oneOf": [
                                {
                                    "const": "off",
                                    "type": "string"
                                },
                                {
                                    "const": "DNZ-1",
                                    "type": "string",
                                    "description": "first version of the noise reduction"
                                }
                            ],
                            "description": "Noise reduction mode"
                        },
                        "noiseReductionStrength": {
                            "type": "number",
                            "title": "Noise Reduction Strength",
                            "minimum": 1,
                            "maximum": 3.5,
                            "description": "Strength of DNZ-1 noise reduction"
                        }
                    },
                    "required": [
                        "noiseReductionMode"
                    ]
                },
                "textureGen1Sharpening": {
                    "type": "object",
                    "title": "Texture Gen1 Sharpening",
                    "description": "Image sharpening",
                    "properties": {
                        "textureGen1Detail": {
                            "type": "number",
                            "title": "Texture Gen1 Detail",
                            "minimum": -5,
                            "maximum": 5,
                            "description": "Amount of image detail"
                        },
                        "textureGen1Sharpness": {
                            "type": "number",
                            "title": "Texture Gen1 Sharpness",
                            "minimum": -5,
                            "maximum": 35,
                            "description": "Amount of sharpness"
                        }
                    },
                    "required": [
                        "textureGen1Detail",
                        "textureGen1Sharpness"
                    ]
                }
            },
            "required": [
                "textureGen1NoiseReduction",
                "textureGen1Sharpening"
            ]
        },
        "textureGen2": {
            "type": "object",
            "title": "Texture Gen2",
            "description": "Texture of generation 2",
            "properties": {
                "textureGen2Data": {
                    "type": "string",
                    "title": "Texture Gen2 Data",
                    "contentEncoding": "base64",
                    "description": "Texture data"
                },
                "textureGen2Filename": {
                    "type": "string",
                    "title": "Texture Gen2 Filename",
                    "description": "Name of the texture file"
                }
            },
            "required": [
                "textureGen2Data"
            ]
        }
    },
    "required": [
        "temporalProcessingApplied",
        "textureApplied"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(processing_white_balance_static, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/white_balance_static/v1-1-2",
    "$comment": "Auto-generated - please do not edit",
    "title": "White Balance",
    "description": "Information about global color balance",
    "type": "object",
    "properties": {
        "colorimetricDataSetIdentifier": {
            "type": "string",
            "title": "Colorimetric Data Set Identifier",
            "oneOf": [
                {
                    "const": "S2Z",
                    "type": "string"
                },
                {
                    "const": "S2Z-FSND",
                    "type": "string"
                },
                {
                    "const": "S3RevB",
                    "type": "string"
                },
                {
                    "const": "S3RevB-FSND",
                    "type": "string"
                },
                {
                    "const": "S3RevC",
                    "type": "string"
                },
                {
                    "const": "S3RevC-FSND",
                    "type": "string"
                },
                {
                    "const": "S3Z",
                    "type": "string"
                },
                {
                    "const": "S4RevA",
                    "type": "string"
                },
                {
                    "const": "S4RevA-FSND",
                    "type": "string"
                },
                {
                    "const": "cameraSpecific",
                    "type": "string",
                    "description": "camera specific data set of clips holding TBCC data and image processing model parameter tables"
                }
            ],
            "description": "Colorimetric data set of the color processing"
        },
        "unitCalibrationData": {
            "type": "string",
            "title": "Unit Calibration Data",
            "contentEncoding": "base64",
            "maxLength": 21848,
            "description": "Calibration data of the camera unit"
        },
        "unitCalibrationDataType": {
            "type": "string",
            "title": "Unit Calibration Data Type",
            "oneOf": [
                {
                    "const": "combined",
                    "type": "string"
                },
                {
                    "const": "indexed",
                    "type": "string"
                },
                {
                    "const": "noNd",
                    "type": "string"
                }
            ],
            "description": "Kind of the calibration data; written only together with calibration data"
        },
        "whiteBalanceApplied": {
            "type": "boolean",
            "title": "White Balance Applied",
            "description": "Whether white balance factors were applied to produce the output"
        }
    },
    "required": [
        "colorimetricDataSetIdentifier",
        "whiteBalanceApplied"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(processing_white_balance_dynamic, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/white_balance_dynamic/v1-1-1",
    "$comment": "Auto-generated - please do not edit",
    "title": "White Balance",
    "description": "Information about global color balance",
    "type": "object",
    "properties": {
        "colorTemperature": {
            "type": "integer",
            "title": "Color Temperature",
            "minimum": 2000,
            "maximum": 11000,
            "description": "Correlated color temperature in kelvin"
        },
        "whiteBalanceTint": {
            "type": "number",
            "title": "White Balance Tint",
            "minimum": -16,
            "maximum": 16,
            "description": "Green/magenta correction; one unit is the shift of a Kodak CC035 green or magenta filter"
        }
    },
    "required": [
        "colorTemperature",
        "whiteBalanceTint"
    ]
})json")

} // namespace QorLib::EmbeddedResource
