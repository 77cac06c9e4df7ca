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

# True when <target> reaches Qt through its link libraries. Qt adds -fPIC, and a
# precompiled header is only taken by files compiled with the same code model.
function(kb_links_qt out)
    set(pending ${ARGN})
    set(seen)
    set(found FALSE)
    while(pending AND NOT found)
        list(POP_FRONT pending item)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(item MATCHES "^Qt6::")
            set(found TRUE)
        elseif(TARGET ${item} AND NOT item IN_LIST seen)
            list(APPEND seen ${item})
            get_target_property(aliased ${item} ALIASED_TARGET)
            if(aliased)
                list(APPEND pending ${aliased})
                continue()
            endif()
            get_target_property(libs ${item} INTERFACE_LINK_LIBRARIES)
            if(libs)
                list(APPEND pending ${libs})
            endif()
            get_target_property(type ${item} TYPE)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(libs ${item} LINK_LIBRARIES)
                if(libs)
                    list(APPEND pending ${libs})
                endif()
            endif()
        endif()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
