// Propagating a failure to the caller: the library's one form of "run this, return its code when it failed".
#pragma once

// Runs a call giving 0 or an error code; returns the code from the calling function when it is not 0.
#define ZORVMXF_TRY(expr)                                                                                    \
    do {                                                                                                     \
        const int32_t zorvmxf_try_r = (expr);                                                                \
        if (zorvmxf_try_r != 0)                                                                              \
            return zorvmxf_try_r;                                                                            \
    } while (0)

// Runs a call giving a count, a length or 0, or a negative error code; returns the code from the calling
// function when it is negative.
#define ZORVMXF_TRY_NEG(expr)                                                                                \
    do {                                                                                                     \
        const auto zorvmxf_try_r = (expr);                                                                   \
        if (zorvmxf_try_r < 0)                                                                               \
            return zorvmxf_try_r;                                                                            \
    } while (0)
