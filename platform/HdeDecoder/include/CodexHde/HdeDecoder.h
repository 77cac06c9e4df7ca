/* HDE decoder library stand-in: decodes our own HDE bitstream into 16-bit raw pictures, in parallel jobs. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers; 0 is success. Texts come from codex_hde_strerror. */
enum codex_hde_error {
    CODEX_HDE_OK = 0,
    CODEX_HDE_ERR_ARGUMENT = 1,    /* null pointer, zero jobs */
    CODEX_HDE_ERR_IMAGE_TYPE = 2,  /* output type unknown or not the stream's coding */
    CODEX_HDE_ERR_TRUNCATED = 3,   /* the data ends before what its header announces */
    CODEX_HDE_ERR_NOT_HDE = 4,     /* no HDE signature */
    CODEX_HDE_ERR_VERSION = 5,     /* bitstream version not supported */
    CODEX_HDE_ERR_IMAGE_SIZE = 6,  /* width or height zero or above the limit */
    CODEX_HDE_ERR_BAND_TABLE = 7,  /* band table inconsistent with the data */
    CODEX_HDE_ERR_CORRUPT = 8,     /* coded samples invalid */
    CODEX_HDE_ERR_OUTPUT_SIZE = 9, /* output buffer smaller than the picture */
    CODEX_HDE_ERR_JOB = 10,        /* job number not below the context's job count */
    CODEX_HDE_ERR_OUT_OF_MEMORY = 11,
};

/* Native codings of the bitstream. */
enum codex_hde_native_image_type {
    CODEX_HDE_NATIVE_12BIT = 0,
    CODEX_HDE_NATIVE_12BIT_REVERSE = 1,
    CODEX_HDE_NATIVE_13BIT = 2,
};

/* Largest width and height a stream may declare. */
#define CODEX_HDE_MAX_DIMENSION 32768u

typedef struct codex_hde_decode_ctx codex_hde_decode_ctx;

/* The 16-bit output image type for a native coding; 0 for an unknown coding. */
uint32_t codex_hde_native_image_type_to_16bit(uint32_t native_type);

/* Checks the stream's header and band table and prepares decoding in `jobs` parts. The compressed
 * data is not copied: it must stay alive and unchanged until the context is destroyed. */
int codex_hde_decode_ctx_new(codex_hde_decode_ctx** ctx, const void* data, size_t size, uint32_t output_type,
                             uint32_t jobs);

int codex_hde_decode_image_size(const codex_hde_decode_ctx* ctx, uint32_t* width, uint32_t* height);

/* Bytes of the output picture (one 16-bit word per photosite); 0 when type or size is invalid. */
size_t codex_hde_decode_sizeof_output_buffer(uint32_t output_type, uint32_t width, uint32_t height);

/* Decodes job `job`'s rows into `output` (row after row, no padding, values in the low bits). The
 * jobs of one context cover disjoint rows and may run at the same time on different threads; the
 * picture is the same for every job count. */
int codex_hde_decode_do(const codex_hde_decode_ctx* ctx, void* output, size_t output_size, uint32_t job);

void codex_hde_decode_destroy(codex_hde_decode_ctx* ctx);

/* Text of an error number; never null. */
const char* codex_hde_strerror(int error);

/* Detail of the calling thread's last error: the byte offset in the stream where decoding failed,
 * or 0 when the error has no position. */
uint64_t codex_hde_error_detail_code(void);

#ifdef __cplusplus
}
#endif
