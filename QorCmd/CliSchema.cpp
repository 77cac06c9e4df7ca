// The job file's schema, which also generates the command-line options.
#include "QorCmd/CliSchema.h"

namespace QorCmd {

// clang-format off
const char cliSchemaJson[] = R"SCHEMA({
  "$schema": "http://json-schema.org/draft-07/schema#",
  "type": "object",
  "recipe": {
    "type": "object",
    "properties": {
      "start": {
        "type": "integer",
        "default": 0,
        "description": "Start frame number to be read from 'input'. \nValid in every mode."
      },
      "duration": {
        "type": "integer",
        "default": -1,
        "description": "Duration in frames to be read from 'input' beginning from 'start'. Default: all frames\nValid in every mode."
      },
      "parameters": {
        "type": "string",
        "description": "JSON or XML file containing parameters for ZORVRAW and/or ZORVCORE decoding (according to the 'parameters.schema.json', 'ZorvRawDecoderParameters.xsd' or 'ZorvCoreDecoderParameters.xsd'\nschema).\nWithout parameters, the ZORVRAW or ZORVCORE 'input' will by default be\ndecoded to colors in 'GMX3/D65/Kurv3' (CORVEN Nuro KW or older)\nor 'GMX4/D65/Kurv4' (CORVEN 47 or newer).\nValid only in 'process' mode, applicable only to ZORVRAW and ZORVCORE input clips."
      },
      "deflip": {
        "type": "boolean",
        "default": false,
        "description": "Applies a flip and/or flop according to camera metadata of the 'input'.\nValid only in 'process' mode, applicable only to ZORVRAW and ZORVCORE input clips."
      },
      "desqueeze": {
        "type": "boolean",
        "default": false,
        "description": "Applies a desqueeze according to lens metadata of the 'input'.\nValid only in 'process' mode, applicable only to ZORVRAW and ZORVCORE input clips."
      },
      "embedded-look": {
        "type": "boolean",
        "default": false,
        "description": "Applies the look embedded in an 'input' clip if present. In case no look is found, post Kurv3/4 processing will be skipped.\nValid only in 'process' mode, applicable with ZORVRAW, ZORVCORE and ProRes input clips."
      },
      "zorv-look-file": {
        "type": "string",
        "description": "Applies a look from an ZORV Look File. Can be:\n*.xlk (Kurv3-Look LUT, CORVEN Nuro KW or older)\n*.klk4 (Kurv4-Look LUT, CORVEN 47 or newer)\n*.klk4c (Kurv4-Look LUT and/or custom DRT to SDR or HDR, CORVEN 47 SUP 1.2.1 or newer)\nIn case look file is not applicable to the 'input' clip, processing will be skipped.\nValid only in 'process' mode, applicable with ZORVRAW, ZORVCORE and ProRes input clips."
      },
      "target-colorspace": {
        "type": "string",
        "description": "Target colorspace selection. Possible values are:\nFree selection of target colorspace only possible without look.\nSupposed to be used together with an *.klk4c custom 'zorv-look-file' to select between SDR- or HDR-DRT.\nValid only in 'process' mode, applicable with ZORVRAW, ZORVCORE and ProRes input clips.\nDepending on the given input and recipe, valid choices will be a subset of:\n'AP0/D60/linear'\n'GMX4/D65/linear'\n'GMX4/D65/Kurv4'\n'GMX3/D65/linear'\n'GMX3/D65/Kurv3'\n'P3/D60/DCI'\n'P3/D65/DCI'\n'P3/D65/PQ'\n'P3/DCI/DCI'\n'Rec.2020/D65/BT.1886'\n'Rec.2020/D65/HLG'\n'Rec.2020/D65/PQ'\n'Rec.709/D65/BT.1886'."
      },
      "video-codec": {
        "type": "string",
        "description": "Codec used to encode video data written to the 'output' clip. Supported are:\nFor 'output' to *.exr (defaults to exr_uncompressed/f16): 'exr_uncompressed/f16',\n\t'exr_piz/f16','exr_zip/f16', 'exr_zips/f16', 'exr_b44a_lossy/f16', \n\t'exr_uncompressed/f32', 'exr_piz/f32','exr_zip/f32', 'exr_zips/f32', \n\t'exr_b44a_lossy/f32'.\nFor 'output' to *.mxf: 'prores422lt', 'prores422', 'prores422hq', 'prores4444',\n\t'prores4444xq'.\nValid only in 'process' mode, applicable with ZORVRAW, ZORVCORE and ProRes input clips."
      },
      "no-squash-json": {
        "type": "boolean",
        "description": "Per default, strings in the JSON output, which exceed 256 characters, are squashed. This especially applies to base64 encoded data like 3D LUTs, textures, unit calibration data etc.\nWith this option set, the JSON output contains all data as base64 encoded blobs.\nNote: the JSON export can get very large, if this option is selected."
      },
      "metadata-overrides": {
        "type": "string",
        "description": "Path to a JSON file (according to the overrides.json.schema) containing data with\nwhich the static input clip metadata shall be overridden.\nThis is usefull for correcting inaccurate metadata stored within the input clip.\nValid in all modes. In 'verify' mode this applies to both input clips, thus excluding\nthe overriden metadata from comparison."
      },
      "letterbox-size": {
        "type": "string",
        "description": "Dimensions of the final (letter-boxed) target image in the form '<width>x<height>'.\nThe original aspect ratio of the (cropped) input image will be kept. Lens de-squeeze needs to be selected additionally, if desired."
      },
      "output-width": {
        "type": "integer",
        "description": "Width of the final target image, height will be computed automatically to preserve aspect ratio.\nThis cannot be combined with letterbox."
      },
      "output-height": {
        "type": "integer",
        "description": "Height of the final target image, width will be computed automatically to preserve aspect ratio.\nThis cannot be combined with letterbox."
      },
      "skip-metadata": {
        "type": "boolean",
        "default": false,
        "description": "Flag to skip verification or export of metadata.\nValid in 'export' and 'verify' mode, applicable with ZORVRAW, ZORVCORE and ProRes input clips."
      },
      "skip-video": {
        "type": "boolean",
        "default": false,
        "description": "Flag to skip verification of video data.\nValid in 'verify' mode, applicable with ZORVRAW, ZORVCORE and ProRes input clips."
      },
      "skip-audio": {
        "type": "boolean",
        "default": false,
        "description": "Flag to skip verification or export of audio data.\nValid in 'export' and 'verify' mode, applicable with ZORVRAW, ZORVCORE and ProRes input clips."
      },
      "skip-look": {
        "type": "boolean",
        "default": false,
        "description": "Flag to skip export of look files. If not skipped, filename and type are taken from LUT's metadata. Valid in 'export' mode."
      }
    },
    "unevaluatedProperties": false,
    "additionalProperties": false
  },
  "properties": {
    "jobs": {
      "type": "array",
      "items": {
        "type": "object",
        "properties": {
          "mode": {
            "type": "string",
            "enum": [
              "verify",
              "export",
              "copy",
              "process",
              "mxf-recovery"
            ],
            "default": "verify",
            "description": "Set mode to be used. Positional argument. Possible are:\n\n'verify': for consistency checking video frame checksums against the stored video frames' data or, when given two inputs, comparing video-, audio- and metadata between them. Turning off the video-, audio- or metadata sink will skip the corresponding comparison(s). Adding '--output *.json' will create a report file with all results, valid against 'verify_report.schema.json'.\n\n'export': for exporting audio, metadata and look files from clip input(s). Look files (as *.xlk/.klk4/.klk4c plus LUTs as *.cube and design data as *.zip) are exported when stating a directory as '--output' argument.\nOnly audio (as *.wav) or metadata (as *.json or *.csv) are exported when stating the explicit filename with extension as '--output' argument.\n\n'copy': for copying ZORVRAW and ZORVCORE or ProRes clips, optionally trimmed to a certain 'duration' of frames, beginning from a given 'start' frame. Always outputting RDD 44/54/55/61 conformant MXF files.\n\n'process': for processing a given 'input' from file(s) or directory, containing ZORVRAW/HDE, ZORVRAW and ZORVCORE or ProRes clips.\nWithout additional arguments, ZORVRAW and ZORVRAW/HDE clips are processed to Kurv3- or Kurv4-encoded video data.\nZORVRAW and ZORVCORE or ProRes clips containing Kurv3- or Kurv4-encoded video data can be processed by applying the 'embedded-look'. In order to process with an external ZORV look file, an 'zorv-look-file' path must be provided."
          },
          "input": {
            "type": "array",
            "items": {
              "type": "string",
              "minLength": 1
            },
            "minItems": 1,
            "uniqueItems": true,
            "description": "Path(s) to input clip(s).\nDecimal integer printf-format specifiers, like '%07d', are supported for *.cvr, and *.cvx single frame input clips from a directory.\nIn 'process' or 'copy' mode, batch processing of all clips found in a given input directory is supported, as described in the documentation of qor-cmd.\nClips that cannot be processed are skipped and a warning is logged."
          },
          "recipe": {
            "$ref": "#/recipe"
          },
          "output": {
            "type": "string",
            "default": "./[mode]/",
            "description": "Output path. Filepath (incl. extension) or path to a directory\nWhen batch processing a whole directory, the inputs' file trees are replicated in the 'output' path that must point to a directory for multiple inputs.\nDecimal integer printf-format specifiers, like 'lin_%07d.exr' or 'log_%07d.tif', are supported for single frame output filepaths."
          }
        },
        "required": [
          "mode",
          "input"
        ],
        "unevaluatedProperties": false,
        "additionalProperties": false
      }
    }
  },
  "required": [
    "jobs"
  ],
  "unevaluatedProperties": false,
  "additionalProperties": false
})SCHEMA";
// clang-format on

} // namespace QorCmd
