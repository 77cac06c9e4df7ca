# Links with mold where it is installed (scripts/install-deps installs it): linking the test
# programs against the large static libraries is several times faster than with GNU ld.
# Without mold, or when the linker is chosen from outside, the toolchain's default is kept.
option(KB_MOLD "Link with mold when it is installed" ON)
# mold links on every core by default. A full build links a hundred programs side by side, where
# each link on one thread spends a third less CPU time for the same output (`make` asks for one).
set(KB_LINK_THREADS "" CACHE STRING "Threads each mold link uses (empty: one per core)")
if(KB_MOLD AND NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-fuse-ld="
   AND ((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1)
        OR CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    find_program(KB_MOLD_PROGRAM mold)
    if(KB_MOLD_PROGRAM)
        add_link_options(-fuse-ld=mold)
        if(KB_LINK_THREADS)
            add_link_options(-Wl,--threads=${KB_LINK_THREADS})
        endif()
    endif()
endif()
