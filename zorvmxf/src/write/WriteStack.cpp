// The write stack on which set writers defer child sets; processing it writes them depth-first.
#include "LibraryFrame.h"

// The generic set writer belongs to the header writer; weak so that the stack links before it does.
extern "C" int64_t zorvmxf_write_generic_structure(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                   const zorvmxf_match_key_t* key, int32_t instance_uid_index,
                                                   void* options) __attribute__((weak));

extern "C" {

// Stores a shallow copy of the entry, so the caller's struct may go away, but the key and context
// it points to must stay valid until the entry is popped and written.
int32_t zorvmxf_write_stack_push(zorvmxf_file_t* file, const zorvmxf_write_stack_entry_t* entry) {
    static const char* fn = "zorvmxf_write_stack_push";
    if (file == nullptr || entry == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // The count is also the next free index, so a full stack is refused before anything changes.
    if (file->write_stack_count >= ZORVMXF_WRITE_STACK_DEPTH) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no space left in stack", fn);
        return ZORVMXF_ERR_NO_SPACE;
    }
    file->write_stack[file->write_stack_count++] = *entry;
    return ZORVMXF_OK;
}

// Takes the newest entry: with a count of 3 it reads index 2 and leaves 2. On failure entry_out is
// untouched.
int32_t zorvmxf_write_stack_pop(zorvmxf_file_t* file, zorvmxf_write_stack_entry_t* entry_out) {
    static const char* fn = "zorvmxf_write_stack_pop";
    if (file == nullptr || entry_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (file->write_stack_count == 0) {
        zorvmxf_log(ZORVMXF_LOG_DEBUG, "%s: no element in stack", fn);
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    *entry_out = file->write_stack[--file->write_stack_count];
    return ZORVMXF_OK;
}

// Handles one entry per call and passes the set writer's result through; an empty stack gives 0,
// not an error.
int64_t zorvmxf_write_stack_process(zorvmxf_file_t* file, zorvmxf_byte_range_t* out) {
    if (file == nullptr || out == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_write_stack_process");
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_write_stack_entry_t entry;
    if (zorvmxf_write_stack_pop(file, &entry) != ZORVMXF_OK)
        return 0;
    // The entry is already off the stack here, so children pushed during this write land on top of
    // older siblings.
    return zorvmxf_write_generic_structure(file, out, entry.key, entry.instance_uid_index, entry.context);
}

} // extern "C"
