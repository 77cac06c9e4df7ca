// Shared libraries opened at run time through the dynamic loader.
#include "Utils/SharedLibrary.h"

#include "Result.h"

#include <dlfcn.h>

namespace QorLib::SharedLibrary {

void* open(const char* soname, std::string_view what) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        QORLIB_THROW(ErrorCode::NOT_FOUND,
                     what << " (" << soname << ") is not installed: " << (why ? why : "cannot be opened"));
    }
    return handle;
}

void* resolve(void* handle, std::string_view library, const char* symbol) {
    ::dlerror();
    void* address = ::dlsym(handle, symbol);
    if (!address) {
        const char* why = ::dlerror();
        QORLIB_THROW(ErrorCode::NOT_FOUND,
                     library << " lacks " << symbol << ": " << (why ? why : "no such symbol"));
    }
    return address;
}

} // namespace QorLib::SharedLibrary
