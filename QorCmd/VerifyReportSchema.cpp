// The verify report's schema.
#include "QorCmd/VerifyReportSchema.h"

namespace QorCmd {

// clang-format off
const char verifyReportSchemaJson[] = R"SCHEMA({
  "$schema": "http://json-schema.org/draft-07/schema#",
  "title": "Verify report",
  "type": "object",
  "definitions": {
    "comparedFrames": {
      "type": "object",
      "properties": {
        "count": {
          "type": "integer",
          "minimum": 0
        },
        "firstOfClipA": {
          "type": "integer",
          "minimum": 0
        },
        "firstOfClipB": {
          "type": "integer",
          "minimum": 0
        },
        "framesOfClipA": {
          "type": "integer",
          "minimum": 0
        },
        "framesOfClipB": {
          "type": "integer",
          "minimum": 0
        }
      },
      "required": [
        "count",
        "framesOfClipA",
        "framesOfClipB"
      ],
      "additionalProperties": false
    }
  },
  "properties": {
    "timestamp": {
      "type": "string"
    },
    "durationSeconds": {
      "type": "integer",
      "minimum": 0
    },
    "qorCmdVersion": {
      "type": "string"
    },
    "hostID": {
      "type": "string",
      "format": "hostname"
    },
    "logLevel": {
      "type": "string",
      "enum": [
        "info",
        "warning",
        "error",
        "quiet"
      ]
    },
    "logPath": {
      "type": [
        "string",
        "null"
      ]
    },
    "skippedMetadata": {
      "type": "boolean"
    },
    "skippedVideo": {
      "type": "boolean"
    },
    "skippedAudio": {
      "type": "boolean"
    },
    "inputA": {
      "type": "string"
    },
    "inputB": {
      "type": [
        "string",
        "null"
      ]
    },
    "clipsProcessed": {
      "type": "integer",
      "minimum": 0
    },
    "failedClipsCount": {
      "type": "integer",
      "minimum": 0
    },
    "failedClips": {
      "type": [
        "array",
        "null"
      ],
      "items": {
        "type": "object",
        "properties": {
          "clipA": {
            "type": "string"
          },
          "clipB": {
            "type": [
              "string",
              "null"
            ]
          },
          "staticMetadata": {
            "type": "array",
            "items": {
              "type": "string"
            },
            "minItems": 1
          },
          "dynamicMetadata": {
            "type": "array",
            "items": {
              "type": "object",
              "properties": {
                "frame": {
                  "type": "integer",
                  "minimum": -1
                },
                "diffs": {
                  "type": "array",
                  "items": {
                    "type": "string"
                  }
                }
              },
              "required": [
                "frame",
                "diffs"
              ]
            },
            "minItems": 1
          },
          "readError": {
            "type": "string"
          },
          "comparedFrames": {
            "$ref": "#/definitions/comparedFrames"
          }
        },
        "anyOf": [
          {
            "required": [
              "clipA",
              "clipB",
              "staticMetadata"
            ]
          },
          {
            "required": [
              "clipA",
              "dynamicMetadata"
            ]
          },
          {
            "required": [
              "clipA",
              "readError"
            ]
          }
        ]
      }
    },
    "passedClips": {
      "type": [
        "array",
        "null"
      ],
      "items": {
        "type": "object",
        "properties": {
          "clipA": {
            "type": "string"
          },
          "clipB": {
            "type": [
              "string",
              "null"
            ]
          },
          "comparedFrames": {
            "$ref": "#/definitions/comparedFrames"
          }
        },
        "required": [
          "clipA"
        ]
      }
    }
  },
  "required": [
    "timestamp",
    "durationSeconds",
    "qorCmdVersion",
    "hostID",
    "logLevel",
    "skippedMetadata",
    "skippedVideo",
    "skippedAudio",
    "inputA",
    "clipsProcessed",
    "failedClipsCount"
  ],
  "additionalProperties": false
})SCHEMA";
// clang-format on

} // namespace QorCmd
