/* zorvmxf: the named records of the key table (see zorvmxf_known_key_list for all of them). */
#ifndef ZORVMXF_ZORVMXF_KEYS_H
#define ZORVMXF_ZORVMXF_KEYS_H

#ifdef __cplusplus
extern "C" {
#endif

/* One declaration per row of the key table (zorvmxf_key_rows.inc), so a key is written once. */
#define ZORVMXF_KEY(name, ul, mask, tag, length, flags, item, writer)                                        \
    extern const zorvmxf_match_key_t zorvmxf_key_##name;
#define ZORVMXF_KEY_AGAIN(name)
#include "zorvmxf/zorvmxf_key_rows.inc"
#undef ZORVMXF_KEY
#undef ZORVMXF_KEY_AGAIN

#ifdef __cplusplus
}
#endif

#endif /* ZORVMXF_ZORVMXF_KEYS_H */
