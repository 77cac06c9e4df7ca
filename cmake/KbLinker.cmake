# Links with mold where it is installed (scripts/install-deps installs it): linking the test
# programs against the large static libraries is several times faster than with GNU ld.
# Without mold, or when the linker is chosen from outside, the toolchain's default is kept.
option(KB_MOLD "Link with mold when it is installed" ON)
if(KB_MOLD AND NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-fuse-ld="
   AND ((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1)
        OR CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    find_program(KB_MOLD_PROGRAM mold)
    if(KB_MOLD_PROGRAM)
        add_link_options(-fuse-ld=mold)
    endif()
endif()
