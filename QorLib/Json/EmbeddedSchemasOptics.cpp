// Schemas of the optics, position, monitoring, slate and medium sets.
// Draft-07 texts; the schema host is spliced in where an identifier or reference names it.

#include "Json/EmbeddedSchemaDefine.h"

namespace QorLib::EmbeddedResource {

QORLIB_EMBEDDED_SCHEMA(ancillary_device, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/ancillary_device/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Ancillary Device",
    "description": "Information about an optical Ancillary Device",
    "type": "object",
    "properties": {
        "ancDeviceDescription": {
            "type": "string",
            "title": "Anc Device Description",
            "description": "Description"
        },
        "ancDeviceDiopterValue": {
            "type": "number",
            "title": "Anc Device Diopter Value",
            "description": "Diopter value of a lens ancillary device"
        },
        "ancDeviceDisplayName": {
            "type": "string",
            "title": "Anc Device Display Name",
            "description": "Short text for display"
        },
        "ancDeviceFilterDensity": {
            "type": "number",
            "title": "Anc Device Filter Density",
            "minimum": 0,
            "description": "Optical density of a filter"
        },
        "ancDeviceID": {
            "type": "string",
            "title": "Anc Device ID",
            "description": "Identifier of the device"
        },
        "ancDeviceManufacturer": {
            "type": "string",
            "title": "Anc Device Manufacturer",
            "description": "Manufacturer"
        },
        "ancDeviceName": {
            "type": "string",
            "title": "Anc Device Name",
            "description": "Name"
        },
        "ancDeviceSerialNumber": {
            "type": "string",
            "title": "Anc Device Serial Number",
            "description": "Serial number"
        },
        "ancDeviceType": {
            "type": "string",
            "title": "Anc Device Type",
            "oneOf": [
                {
                    "const": "lens-front-element",
                    "type": "string"
                },
                {
                    "const": "lens-rear-element",
                    "type": "string"
                },
                {
                    "const": "nd-internal",
                    "type": "string"
                },
                {
                    "const": "nd-slot-in-single",
                    "type": "string"
                },
                {
                    "const": "slot-in-single",
                    "type": "string"
                }
            ],
            "description": "Kind of device"
        },
        "ancDeviceValueType": {
            "type": "array",
            "title": "Anc Device Value Type",
            "description": "Components of the per-frame value of the device",
            "items": {
                "type": "object",
                "properties": {
                    "distinguishedValue": {
                        "type": "array",
                        "title": "Distinguished Value",
                        "description": "Values with a signalling function",
                        "items": {
                            "type": "object",
                            "properties": {
                                "signal": {
                                    "type": "string",
                                    "title": "Signal",
                                    "description": "Signal the value stands for"
                                },
                                "value": {
                                    "type": "number",
                                    "title": "Value",
                                    "description": "Value standing for the signal"
                                }
                            },
                            "required": [
                                "signal",
                                "value"
                            ]
                        }
                    },
                    "index": {
                        "type": "integer",
                        "title": "Index",
                        "description": "Index of the component within the value"
                    },
                    "maxValue": {
                        "type": "number",
                        "title": "Max Value",
                        "description": "Largest value of the component"
                    },
                    "minValue": {
                        "type": "number",
                        "title": "Min Value",
                        "description": "Smallest value of the component"
                    },
                    "name": {
                        "type": "string",
                        "title": "Name",
                        "description": "Name of the component"
                    },
                    "ratio": {
                        "type": "string",
                        "title": "Ratio",
                        "pattern": "^[+\\-]?\\d+/\\d+$",
                        "description": "Ratio of the value representation, for example 1/1000 for milli"
                    },
                    "unit": {
                        "type": "string",
                        "title": "Unit",
                        "oneOf": [
                            {
                                "const": "bit",
                                "type": "string",
                                "description": "binary digit"
                            },
                            {
                                "const": "hertz",
                                "type": "string",
                                "description": "SI unit"
                            },
                            {
                                "const": "kelvin",
                                "type": "string",
                                "description": "SI unit"
                            },
                            {
                                "const": "meter",
                                "type": "string",
                                "description": "SI unit"
                            },
                            {
                                "const": "none",
                                "type": "string",
                                "description": "unit-less"
                            },
                            {
                                "const": "radian",
                                "type": "string",
                                "description": "unit of angles"
                            },
                            {
                                "const": "second",
                                "type": "string",
                                "description": "SI unit"
                            },
                            {
                                "const": "volt",
                                "type": "string",
                                "description": "SI unit"
                            }
                        ],
                        "description": "Unit of the component"
                    }
                },
                "required": [
                    "index",
                    "name",
                    "unit"
                ]
            }
        }
    },
    "required": [
        "ancDeviceID",
        "ancDeviceType"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(lens_converter, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/lens_converter/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Lens Converter",
    "description": "Description of the static properties of the attached lens converter, if any",
    "type": "object",
    "properties": {
        "converterFocalLenMultiplier": {
            "type": "number",
            "title": "Converter Focal Len Multiplier",
            "description": "Focal length multiplier"
        },
        "converterLightLossFactor": {
            "type": "number",
            "title": "Converter Light Loss Factor",
            "description": "Light loss factor"
        },
        "converterModel": {
            "type": "string",
            "title": "Converter Model",
            "description": "Converter model name"
        },
        "converterPhysicalLength": {
            "type": "integer",
            "title": "Converter Physical Length",
            "exclusiveMinimum": 0,
            "description": "Physical length in micrometer"
        },
        "converterSerialNumber": {
            "type": "string",
            "title": "Converter Serial Number",
            "description": "Serial number"
        }
    },
    "required": [
        "converterFocalLenMultiplier",
        "converterLightLossFactor",
        "converterModel",
        "converterPhysicalLength",
        "converterSerialNumber"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(lens_device, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/lens_device/v1-0-1",
    "$comment": "Auto-generated - please do not edit",
    "title": "Lens Device",
    "description": "Description of the static parameters of the lens",
    "type": "object",
    "properties": {
        "circleOfConfusion": {
            "type": "number",
            "title": "Circle Of Confusion",
            "exclusiveMinimum": 0,
            "description": "Circle of confusion used for depth of field calculation"
        },
        "lensFirmware": {
            "type": "string",
            "title": "Lens Firmware",
            "description": "Lens firmware version"
        },
        "lensLimitsFocusImperial": {
            "type": "object",
            "title": "Lens Limits Focus Imperial",
            "description": "Focus distance limits in 1/1000 inch",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "exclusiveMinimum": 0,
                            "description": "distance in 1/1000 inch"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "infinity"
                        },
                        {
                            "const": 0,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "exclusiveMinimum": 0,
                            "description": "distance in 1/1000 inch"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "infinity"
                        },
                        {
                            "const": 0,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensLimitsFocusMetric": {
            "type": "object",
            "title": "Lens Limits Focus Metric",
            "description": "Focus distance limits in mm",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "exclusiveMinimum": 0,
                            "description": "distance in mm"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "infinity"
                        },
                        {
                            "const": 0,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "exclusiveMinimum": 0,
                            "description": "distance in mm"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "infinity"
                        },
                        {
                            "const": 0,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensLimitsIris": {
            "type": "object",
            "title": "Lens Limits Iris",
            "description": "Linear iris limits",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "linear iris in 1/1000 stop, T1 being 1000"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        },
                        {
                            "const": -2,
                            "type": "integer",
                            "description": "closed"
                        },
                        {
                            "const": -3,
                            "type": "integer",
                            "description": "near close"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "linear iris in 1/1000 stop, T1 being 1000"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        },
                        {
                            "const": -2,
                            "type": "integer",
                            "description": "closed"
                        },
                        {
                            "const": -3,
                            "type": "integer",
                            "description": "near close"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensLimitsZoom": {
            "type": "object",
            "title": "Lens Limits Zoom",
            "description": "Focal length limits",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "exclusiveMinimum": 0,
                            "description": "length in micrometer"
                        },
                        {
                            "const": 0,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "exclusiveMinimum": 0,
                            "description": "length in micrometer"
                        },
                        {
                            "const": 0,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensMake": {
            "type": "string",
            "title": "Lens Make",
            "description": "Lens manufacturer"
        },
        "lensModel": {
            "type": "string",
            "title": "Lens Model",
            "description": "Lens model name"
        },
        "lensMotorRawEncoderLimitsFL": {
            "type": "object",
            "title": "Lens Motor Raw Encoder Limits FL",
            "description": "Raw encoder limits of the motor driving the focal length axis",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensMotorRawEncoderLimitsFocus": {
            "type": "object",
            "title": "Lens Motor Raw Encoder Limits Focus",
            "description": "Raw encoder limits of the motor driving the focus axis",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensMotorRawEncoderLimitsIris": {
            "type": "object",
            "title": "Lens Motor Raw Encoder Limits Iris",
            "description": "Raw encoder limits of the motor driving the iris axis",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensProtocol": {
            "type": "string",
            "title": "Lens Protocol",
            "description": "Lens metadata protocol"
        },
        "lensScaleRawEncoderLimitsFL": {
            "type": "object",
            "title": "Lens Scale Raw Encoder Limits FL",
            "description": "Raw encoder limits of the lens scale, focal length axis",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensScaleRawEncoderLimitsFocus": {
            "type": "object",
            "title": "Lens Scale Raw Encoder Limits Focus",
            "description": "Raw encoder limits of the lens scale, focus axis",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensScaleRawEncoderLimitsIris": {
            "type": "object",
            "title": "Lens Scale Raw Encoder Limits Iris",
            "description": "Raw encoder limits of the lens scale, iris axis",
            "properties": {
                "max": {
                    "type": "integer",
                    "title": "Max",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Largest value"
                },
                "min": {
                    "type": "integer",
                    "title": "Min",
                    "oneOf": [
                        {
                            "type": "integer",
                            "minimum": 0,
                            "description": "raw encoder value"
                        },
                        {
                            "const": -1,
                            "type": "integer",
                            "description": "not available"
                        }
                    ],
                    "description": "Smallest value"
                }
            },
            "required": [
                "max",
                "min"
            ]
        },
        "lensScaleRawEncoderSource": {
            "type": "string",
            "title": "Lens Scale Raw Encoder Source",
            "oneOf": [
                {
                    "const": "ENG",
                    "type": "string"
                },
                {
                    "const": "LNK",
                    "type": "string"
                }
            ],
            "description": "Kind of lens encoder"
        },
        "lensSerialNumber": {
            "type": "string",
            "title": "Lens Serial Number",
            "description": "Lens serial number"
        },
        "lensSqueezeFactor": {
            "type": "string",
            "title": "Lens Squeeze Factor",
            "pattern": "^[+\\-]?\\d+/\\d+$",
            "description": "Anamorphic squeeze factor"
        },
        "lensType": {
            "type": "string",
            "title": "Lens Type",
            "oneOf": [
                {
                    "const": "prime",
                    "type": "string"
                },
                {
                    "const": "zoom",
                    "type": "string"
                }
            ],
            "description": "Lens type"
        },
        "shimThickness": {
            "type": "number",
            "title": "Shim Thickness",
            "minimum": 0,
            "description": "Shim thickness in mm"
        }
    }
})json")

QORLIB_EMBEDDED_SCHEMA(monitoring_frameline, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/monitoring/frameline/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Frame Line",
    "description": "Rectangle(s) identifying the image region(s) of interest",
    "type": "object",
    "properties": {
        "framelineFilename": {
            "type": "string",
            "title": "Frameline Filename",
            "description": "Name of the frame line file"
        },
        "framelineRect": {
            "type": "array",
            "title": "Frameline Rect",
            "minLength": 1,
            "maxLength": 3,
            "description": "Rectangles of interest",
            "items": {
                "type": "object",
                "properties": {
                    "framelineRectName": {
                        "type": "string",
                        "title": "Frameline Rect Name",
                        "description": "Name of the rectangle"
                    },
                    "framelineRectUsage": {
                        "type": "string",
                        "title": "Frameline Rect Usage",
                        "oneOf": [
                            {
                                "const": "inactive",
                                "type": "string",
                                "description": "the rectangle is invisible"
                            },
                            {
                                "const": "master",
                                "type": "string",
                                "description": "master rectangle"
                            },
                            {
                                "const": "aux",
                                "type": "string",
                                "description": "auxiliary rectangle"
                            }
                        ],
                        "description": "Usage of the rectangle"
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
                    "framelineRectUsage",
                    "height",
                    "left",
                    "top",
                    "width"
                ]
            }
        }
    },
    "required": [
        "framelineFilename",
        "framelineRect"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(recording_medium, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/recording_medium/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Recording Medium",
    "description": "Information about the recording medium",
    "type": "object",
    "properties": {
        "mediumCapacity": {
            "type": "integer",
            "title": "Medium Capacity",
            "exclusiveMinimum": 0,
            "description": "Nominal capacity in MB"
        },
        "mediumFirmwareVersion": {
            "type": "string",
            "title": "Medium Firmware Version",
            "pattern": "^\\d+\\.\\d+\\.\\d+(\\-[A-Za-z][A-Za-z0-9\\.\\-]*)?(\\+\\d+)?$",
            "description": "Firmware version of the medium"
        },
        "mediumManufacturer": {
            "type": "string",
            "title": "Medium Manufacturer",
            "description": "Manufacturer"
        },
        "mediumModelName": {
            "type": "string",
            "title": "Medium Model Name",
            "description": "Model name"
        },
        "mediumSerialNumber": {
            "type": "string",
            "title": "Medium Serial Number",
            "description": "Serial number"
        },
        "mediumType": {
            "type": "string",
            "title": "Medium Type",
            "oneOf": [
                {
                    "const": "CFast 2.0 Card",
                    "type": "string"
                },
                {
                    "const": "Codex Capture Drive",
                    "type": "string"
                },
                {
                    "const": "Codex Compact Drive",
                    "type": "string"
                }
            ],
            "description": "Type of the medium"
        }
    },
    "required": [
        "mediumType"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(slate_info, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/slate_info/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Slate Info",
    "description": "Descriptive metadata of the clip",
    "type": "object",
    "properties": {
        "cameraIndex": {
            "type": "string",
            "title": "Camera Index",
            "pattern": "^[A-Z][A-Z_]$",
            "description": "User defined two-letter camera index"
        },
        "cinematographer": {
            "type": "string",
            "title": "Cinematographer",
            "description": "Name of the director of photography / cinematographer"
        },
        "circleTake": {
            "type": "boolean",
            "title": "Circle Take",
            "description": "Flag for marking good takes"
        },
        "clipName": {
            "type": "string",
            "title": "Clip Name",
            "pattern": "^([A-Z][0-9]{3}C[0-9]{3}_[0-9]{6}_[A-Z_][0-9A-Z]{3})|([A-Z][A-Z_][0-9]{4}C[0-9]{3}_[0-9]{6}_[0-9]{6}_[ap][0-9A-Z]{4})$",
            "description": "Name of the clip"
        },
        "clipNumber": {
            "type": "integer",
            "title": "Clip Number",
            "exclusiveMinimum": 0,
            "maximum": 999,
            "description": "Clip counter within the reel"
        },
        "director": {
            "type": "string",
            "title": "Director",
            "description": "Name of the director"
        },
        "episode": {
            "type": "string",
            "title": "Episode",
            "description": "Name of the episode"
        },
        "location": {
            "type": "string",
            "title": "Location",
            "description": "Location of the shooting"
        },
        "production": {
            "type": "string",
            "title": "Production",
            "description": "Name of the production"
        },
        "productionCompany": {
            "type": "string",
            "title": "Production Company",
            "description": "Name of the production company"
        },
        "reelName": {
            "type": "string",
            "title": "Reel Name",
            "pattern": "^([A-Z][0-9]{3}[A-Z_][0-9A-Z]{3})|([A-Z][A-Z_][0-9]{4}_[0-9A-Z]{4})$",
            "description": "Reel name"
        },
        "reelNumber": {
            "type": "integer",
            "title": "Reel Number",
            "exclusiveMinimum": 0,
            "maximum": 9999,
            "description": "Reel number"
        },
        "scene": {
            "type": "string",
            "title": "Scene",
            "description": "Scene name"
        },
        "season": {
            "type": "string",
            "title": "Season",
            "description": "Name of the season / series"
        },
        "shootingDay": {
            "type": "integer",
            "title": "Shooting Day",
            "exclusiveMinimum": 0,
            "description": "Day of shooting (counting)"
        },
        "take": {
            "type": "string",
            "title": "Take",
            "description": "Take number or name"
        },
        "userInfo": {
            "type": "array",
            "title": "User Info",
            "minLength": 0,
            "items": {
                "type": "object",
                "description": "Additional user-supplied information",
                "properties": {
                    "key": {
                        "type": "string",
                        "title": "Key",
                        "description": "Key of the custom user info, in reverse domain name notation"
                    },
                    "value": {
                        "type": "string",
                        "title": "Value",
                        "description": "Value of the custom user info"
                    }
                },
                "required": [
                    "key",
                    "value"
                ]
            }
        }
    },
    "required": [
        "cameraIndex",
        "clipName",
        "clipNumber"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(lens_state, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/lens_state/v1-0-1",
    "$comment": "Auto-generated - please do not edit",
    "title": "Lens State",
    "description": "Description of the dynamic parameters of the lens",
    "type": "object",
    "properties": {
        "lensEffectiveFocalLength": {
            "type": "integer",
            "title": "Lens Effective Focal Length",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "length in micrometer"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Distance between back nodal point and back focus point"
        },
        "lensEntrancePupilOffset": {
            "type": "integer",
            "title": "Lens Entrance Pupil Offset",
            "description": "Distance between the center of the entrance pupil and the sensor plane"
        },
        "lensFarFocusDistanceImperial": {
            "type": "integer",
            "title": "Lens Far Focus Distance Imperial",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in 1/1000 inch"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Far focus distance"
        },
        "lensFarFocusDistanceMetric": {
            "type": "integer",
            "title": "Lens Far Focus Distance Metric",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in mm"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Far focus distance"
        },
        "lensFocalLength": {
            "type": "integer",
            "title": "Lens Focal Length",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "length in micrometer"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Focal length as marked on the lens"
        },
        "lensFocusDistanceImperial": {
            "type": "integer",
            "title": "Lens Focus Distance Imperial",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in 1/1000 inch"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Focus distance"
        },
        "lensFocusDistanceMetric": {
            "type": "integer",
            "title": "Lens Focus Distance Metric",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in mm"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Focus distance"
        },
        "lensHorizontalFOV": {
            "type": "number",
            "title": "Lens Horizontal FOV",
            "exclusiveMinimum": 0,
            "exclusiveMaximum": 360,
            "description": "Calculated horizontal field of view in degree"
        },
        "lensHyperfocalDistanceImperial": {
            "type": "integer",
            "title": "Lens Hyperfocal Distance Imperial",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in 1/1000 inch"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Hyperfocal distance"
        },
        "lensHyperfocalDistanceMetric": {
            "type": "integer",
            "title": "Lens Hyperfocal Distance Metric",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in mm"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Hyperfocal distance"
        },
        "lensIris": {
            "type": "integer",
            "title": "Lens Iris",
            "oneOf": [
                {
                    "type": "integer",
                    "minimum": 0,
                    "description": "linear iris in 1/1000 stop, T1 being 1000"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "not available"
                },
                {
                    "const": -2,
                    "type": "integer",
                    "description": "closed"
                },
                {
                    "const": -3,
                    "type": "integer",
                    "description": "near close"
                }
            ],
            "description": "Linear iris"
        },
        "lensMotorRawEncoderValueFL": {
            "type": "integer",
            "title": "Lens Motor Raw Encoder Value FL",
            "oneOf": [
                {
                    "type": "integer",
                    "minimum": 0,
                    "description": "raw encoder value"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Motor encoder, focal length axis"
        },
        "lensMotorRawEncoderValueFocus": {
            "type": "integer",
            "title": "Lens Motor Raw Encoder Value Focus",
            "oneOf": [
                {
                    "type": "integer",
                    "minimum": 0,
                    "description": "raw encoder value"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Motor encoder, focus axis"
        },
        "lensMotorRawEncoderValueIris": {
            "type": "integer",
            "title": "Lens Motor Raw Encoder Value Iris",
            "oneOf": [
                {
                    "type": "integer",
                    "minimum": 0,
                    "description": "raw encoder value"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Motor encoder, iris axis"
        },
        "lensNearFocusDistanceImperial": {
            "type": "integer",
            "title": "Lens Near Focus Distance Imperial",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in 1/1000 inch"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Near focus distance"
        },
        "lensNearFocusDistanceMetric": {
            "type": "integer",
            "title": "Lens Near Focus Distance Metric",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in mm"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Near focus distance"
        },
        "lensOISActive": {
            "type": "boolean",
            "title": "Lens OISActive",
            "description": "Whether optical image stabilization is engaged"
        },
        "lensScaleRawEncoderValueFL": {
            "type": "integer",
            "title": "Lens Scale Raw Encoder Value FL",
            "oneOf": [
                {
                    "type": "integer",
                    "minimum": 0,
                    "description": "raw encoder value"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Lens scale encoder, focal length axis"
        },
        "lensScaleRawEncoderValueFocus": {
            "type": "integer",
            "title": "Lens Scale Raw Encoder Value Focus",
            "oneOf": [
                {
                    "type": "integer",
                    "minimum": 0,
                    "description": "raw encoder value"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Lens scale encoder, focus axis"
        },
        "lensScaleRawEncoderValueIris": {
            "type": "integer",
            "title": "Lens Scale Raw Encoder Value Iris",
            "oneOf": [
                {
                    "type": "integer",
                    "minimum": 0,
                    "description": "raw encoder value"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Lens scale encoder, iris axis"
        },
        "lensUncompensatedEffectiveFocalLength": {
            "type": "integer",
            "title": "Lens Uncompensated Effective Focal Length",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "length in micrometer"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Effective focal length before compensation"
        },
        "lensUncompensatedEntrancePupilOffset": {
            "type": "integer",
            "title": "Lens Uncompensated Entrance Pupil Offset",
            "description": "Entrance pupil offset before compensation"
        },
        "lensUncompensatedFocalLength": {
            "type": "integer",
            "title": "Lens Uncompensated Focal Length",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "length in micrometer"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Nominal focal length before compensation"
        },
        "lensUncompensatedFocusDistanceImperial": {
            "type": "integer",
            "title": "Lens Uncompensated Focus Distance Imperial",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in 1/1000 inch"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Focus distance before compensation"
        },
        "lensUncompensatedFocusDistanceMetric": {
            "type": "integer",
            "title": "Lens Uncompensated Focus Distance Metric",
            "oneOf": [
                {
                    "type": "integer",
                    "exclusiveMinimum": 0,
                    "description": "distance in mm"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "infinity"
                },
                {
                    "const": 0,
                    "type": "integer",
                    "description": "not available"
                }
            ],
            "description": "Focus distance before compensation"
        },
        "lensUncompensatedIris": {
            "type": "integer",
            "title": "Lens Uncompensated Iris",
            "oneOf": [
                {
                    "type": "integer",
                    "minimum": 0,
                    "description": "linear iris in 1/1000 stop, T1 being 1000"
                },
                {
                    "const": -1,
                    "type": "integer",
                    "description": "not available"
                },
                {
                    "const": -2,
                    "type": "integer",
                    "description": "closed"
                },
                {
                    "const": -3,
                    "type": "integer",
                    "description": "near close"
                }
            ],
            "description": "Linear iris before compensation"
        }
    }
})json")

QORLIB_EMBEDDED_SCHEMA(filter, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/filter/v1-2-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Filter",
    "description": "Information about the built-in optical filter",
    "type": "object",
    "properties": {
        "ndFilterDensity": {
            "type": "number",
            "title": "Nd Filter Density",
            "minimum": 0,
            "description": "Optical density of the active ND filter"
        },
        "ndFilterIndex": {
            "type": "integer",
            "title": "Nd Filter Index",
            "minimum": 0,
            "description": "Index into the camera model's ND filter table"
        },
        "dynAncDataValue": {
            "type": "array",
            "title": "Dyn Anc Data Value",
            "description": "Per-frame values of the linked ancillary devices",
            "items": {
                "type": "number"
            }
        },
        "linkedAncDeviceID": {
            "type": "array",
            "title": "Linked Anc Device ID",
            "description": "Identifiers of ancillary devices of the descriptive metadata",
            "items": {
                "type": "integer"
            }
        }
    },
    "required": [
        "ndFilterDensity",
        "ndFilterIndex"
    ]
})json")

QORLIB_EMBEDDED_SCHEMA(positional, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/positional/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Positional",
    "description": "Information about position in space and associated vectors",
    "type": "object",
    "properties": {
        "orientation": {
            "type": "object",
            "title": "Orientation",
            "description": "Orientation of the camera as Euler angles relative to gravity, positive when rotating clockwise",
            "properties": {
                "pan": {
                    "type": "number",
                    "title": "Pan",
                    "minimum": 0,
                    "exclusiveMaximum": 360,
                    "description": "Pan in degree"
                },
                "roll": {
                    "type": "number",
                    "title": "Roll",
                    "minimum": -180,
                    "maximum": 180,
                    "description": "Roll in degree"
                },
                "tilt": {
                    "type": "number",
                    "title": "Tilt",
                    "minimum": -90,
                    "maximum": 90,
                    "description": "Tilt in degree"
                }
            },
            "required": [
                "roll",
                "tilt"
            ]
        },
        "position": {
            "type": "object",
            "title": "Position",
            "description": "Geographic position of the camera according to ISO 6709",
            "properties": {
                "posCRS": {
                    "type": "string",
                    "title": "Pos CRS",
                    "description": "Reference to a definition in a register of geodetic codes and parameters conforming to ISO/TS 19127"
                },
                "posXCoordinate": {
                    "type": "number",
                    "title": "Pos XCoordinate",
                    "description": "Second horizontal coordinate, for example longitude"
                },
                "posYCoordinate": {
                    "type": "number",
                    "title": "Pos YCoordinate",
                    "description": "First horizontal coordinate, for example latitude"
                },
                "posZCoordinate": {
                    "type": "number",
                    "title": "Pos ZCoordinate",
                    "description": "Vertical coordinate, for example height or depth"
                }
            },
            "required": [
                "posXCoordinate",
                "posYCoordinate"
            ]
        }
    }
})json")

} // namespace QorLib::EmbeddedResource
