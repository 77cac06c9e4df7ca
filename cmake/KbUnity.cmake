# Unity builds: a target's sources are compiled a batch at a time, each batch one translation
# unit, so the heavy headers (Qt, the JSON library, GoogleTest, the module's own) are read once
# per batch instead of once per file. The batches are listed in cmake/KbUnityGroups.cmake, made
# by scripts/unity-groups so that no batch defines a file-local name twice; a file in no batch
# (a new one, say) is compiled on its own. On by default, so that every build, a developer's too,
# sees the names two files of a batch clash on; -DKB_UNITY=OFF builds file by file.
option(KB_UNITY "Compile the libraries and test programs in batches of sources" ON)

function(kb_unity_build target)
    if(KB_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endif()
endfunction()

# kb_unity_group(<target> <batch> <files...>): files (relative to the source root) compiled as
# one translation unit of the target, in the order given (CMake writes a batch in the target's
# source order, so the batch's files are moved to the end of it in that order). Files no longer
# there are left out.
function(kb_unity_group target batch)
    if(NOT KB_UNITY OR NOT TARGET ${target})
        return()
    endif()
    set(files)
    foreach(file IN LISTS ARGN)
        if(EXISTS ${PROJECT_SOURCE_DIR}/${file})
            list(APPEND files ${PROJECT_SOURCE_DIR}/${file})
        endif()
    endforeach()
    if(NOT files)
        return()
    endif()
    set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${batch})
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(others)
    set(batch_files)
    foreach(source IN LISTS sources)
        set(path ${source})
        if(NOT source MATCHES "^\\$<")
            cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${dir} NORMALIZE)
        endif()
        if(path IN_LIST files)
            list(APPEND batch_files ${path})
        else()
            list(APPEND others ${source})
        endif()
    endforeach()
    # Only files the target has: a file moved to another target is left where it is.
    set(ordered)
    foreach(file IN LISTS files)
        if(file IN_LIST batch_files)
            list(APPEND ordered ${file})
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${others} ${ordered})
endfunction()
