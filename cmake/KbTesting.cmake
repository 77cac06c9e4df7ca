include(GoogleTest)

# kb_add_test(<name> SOURCES <files...> [LIBS <targets...>] [QT_GUI])
# One test program per main type. QT_GUI gives the program a main() that makes a
# QApplication on the offscreen platform; otherwise GoogleTest's own main is used.
function(kb_add_test name)
    cmake_parse_arguments(T "QT_GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} kb_test_support GTest::gtest GTest::gmock)
    if(T_QT_GUI)
        target_link_libraries(${name} PRIVATE kb_test_qt_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(KB_PCH)
        kb_pch_code_model(${name})
        target_precompile_headers(${name} REUSE_FROM kb_test_pch)
    endif()
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            # One variable only: with discovery before each run, CMake 3.25 flattens a list value
            # here and every entry after the first is lost. Tests find the build and source
            # folders without the environment (tests/support/Fixtures).
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            TIMEOUT 600)
endfunction()
