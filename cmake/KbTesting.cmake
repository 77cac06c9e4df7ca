include(GoogleTest)

# kb_add_test(<name> SOURCES <files...> [LIBS <targets...>] [QT_GUI] [PREFIX <prefix>])
# One test program. QT_GUI gives the program a main() that makes a QApplication on the
# offscreen platform; otherwise GoogleTest's own main is used. ctest names each case
# <prefix>.<Suite>.<Case>; the prefix is the program's name unless PREFIX says otherwise.
function(kb_add_test name)
    cmake_parse_arguments(T "QT_GUI" "PREFIX" "SOURCES;LIBS" ${ARGN})
    if(NOT T_PREFIX)
        set(T_PREFIX ${name})
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} kb_test_support GTest::gtest GTest::gmock)
    if(T_QT_GUI)
        target_link_libraries(${name} PRIVATE kb_test_qt_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    kb_unity_build(${name})
    # Test bodies are compiled with light optimisation: their code generation at -O2 is most of a
    # build's time, while the code under test (the libraries) keeps the build type's flags.
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
    if(KB_PCH)
        kb_pch_code_model(${name})
        if(T_QT_GUI AND TARGET kb_test_gui_pch)
            target_precompile_headers(${name} REUSE_FROM kb_test_gui_pch)
        else()
            target_precompile_headers(${name} REUSE_FROM kb_test_pch)
        endif()
    endif()
    gtest_discover_tests(${name}
        TEST_PREFIX "${T_PREFIX}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            # One variable only: with discovery before each run, CMake 3.25 flattens a list value
            # here and every entry after the first is lost. Tests find the build and source
            # folders without the environment (tests/support/Fixtures).
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            TIMEOUT 600)
endfunction()

# kb_add_test_module(<module> [DIRECTORY <dir>] [LIBS <targets...>] [QT_GUI] [PER_FILE])
# One test program per module rather than one per file: every *Test.cpp of the folder
# (default: the current one) goes into <module>_tests, linked once. Files named *GuiTest.cpp
# (or all files, with QT_GUI) need a QApplication and form <module>_gui_tests with the Qt
# main. A file that registers a process-wide GoogleTest environment of its own keeps a
# program to itself (<module>_<File>), so that its environment reaches no other case.
# Every case is named <module>.<Suite>.<Case> in ctest: `ctest -R '^app\.'` runs a module.
# The names of the programs made are returned in <module>_TEST_PROGRAMS, for the module's
# own extra settings (kb_test_programs_link, kb_test_programs_depend, ...).
# PER_FILE keeps one program per file for a module whose cases must not share a process.
function(kb_add_test_module module)
    cmake_parse_arguments(T "QT_GUI;PER_FILE" "DIRECTORY" "LIBS" ${ARGN})
    if(NOT T_DIRECTORY)
        set(T_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${T_DIRECTORY}/*Test.cpp)
    set(plain)
    set(gui)
    set(programs)
    foreach(src IN LISTS sources)
        get_filename_component(file ${src} NAME_WE)
        file(STRINGS ${src} own_environment REGEX "AddGlobalTestEnvironment" LIMIT_COUNT 1)
        set(file_gui OFF)
        if(T_QT_GUI OR file MATCHES "GuiTest$")
            set(file_gui ON)
        endif()
        if(own_environment OR T_PER_FILE)
            if(file_gui)
                kb_add_test(${module}_${file} SOURCES ${src} LIBS ${T_LIBS} QT_GUI PREFIX ${module})
            else()
                kb_add_test(${module}_${file} SOURCES ${src} LIBS ${T_LIBS} PREFIX ${module})
            endif()
            list(APPEND programs ${module}_${file})
        elseif(file_gui)
            list(APPEND gui ${src})
        else()
            list(APPEND plain ${src})
        endif()
    endforeach()
    if(plain)
        kb_add_test(${module}_tests SOURCES ${plain} LIBS ${T_LIBS} PREFIX ${module})
        list(APPEND programs ${module}_tests)
    endif()
    if(gui)
        kb_add_test(${module}_gui_tests SOURCES ${gui} LIBS ${T_LIBS} QT_GUI PREFIX ${module})
        list(APPEND programs ${module}_gui_tests)
    endif()
    set(${module}_TEST_PROGRAMS ${programs} PARENT_SCOPE)
endfunction()

# kb_test_one_process(<prefix> <programs...>)
# Every case of each program in one process as well, in a shuffled order, named
# <prefix>.OneProcess.<program>: ctest gives each case a process of its own, where a case that leaves
# the process changed for the next one (an environment variable, the working folder, a library's
# settings) never shows. For programs whose cases are quick; a program of long end-to-end runs would
# only run them twice.
function(kb_test_one_process prefix)
    foreach(program IN LISTS ARGN)
        add_test(NAME ${prefix}.OneProcess.${program} COMMAND ${program} --gtest_shuffle --gtest_random_seed=1)
        set_tests_properties(${prefix}.OneProcess.${program} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
    endforeach()
endfunction()

# The tests that run the built r3d-bridge on the R3D SDK stand-in's clips.
function(kb_test_uses_r3d_bridge)
    foreach(program IN LISTS ARGN)
        add_dependencies(${program} r3d-bridge REDR3D)
        target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/R3DSdk)
        target_compile_definitions(${program} PRIVATE
            R3D_BRIDGE="$<TARGET_FILE:r3d-bridge>" KB_R3D_LIBRARY_DIR="${KB_R3D_LIBRARY_DIR}")
    endforeach()
endfunction()
