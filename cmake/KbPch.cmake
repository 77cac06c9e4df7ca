# Precompiled headers for the heavy third-party headers nearly every file includes
# (the JSON library, GoogleTest, the standard library). No Qt header: every one of them
# defines Qt's `emit` macro, which breaks oneTBB headers that a file includes after it.
# Off by default, so that a developer's build still catches a file that forgets an
# include; `make` turns it on.
option(KB_PCH "Precompile the common third-party headers" OFF)

set(KB_PCH_STD <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <optional> <string>
               <string_view> <vector>)

# kb_precompile_library(<target>): one header set for all of a library's files.
function(kb_precompile_library target)
    if(NOT KB_PCH OR NOT TARGET ${target})
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${KB_PCH_STD} <nlohmann/json.hpp>)
endfunction()

# Test programs are all built as position-independent code (-fPIC), as Qt asks of
# those that link it: CMake's -fPIE next to Qt's -fPIC came in different orders from
# program to program, and the shared header is refused where the code model differs.
function(kb_pch_code_model target)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
endfunction()
