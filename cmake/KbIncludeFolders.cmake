# kb_export_folders(<target> <folder>...): the target's headers are included by their folder in the
# source tree ("GenericRawKit/KitText.h"), and its users reach no other part of the tree through it.
# Each folder is linked into an include folder of the target's own, which is all the target exports.
function(kb_export_folders target)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(MAKE_DIRECTORY ${root})
    foreach(folder IN LISTS ARGN)
        if(NOT IS_SYMLINK ${root}/${folder})
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
endfunction()
