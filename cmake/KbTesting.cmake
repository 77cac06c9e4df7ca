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
            # The list separators are escaped: unescaped, only the first entry reached the test
            # and the rest were read as property names.
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen\\;KB_BUILD_DIR=${CMAKE_BINARY_DIR}\\;KB_SOURCE_DIR=${CMAKE_SOURCE_DIR}\\;LC_ALL=C.UTF-8"
            TIMEOUT 600)
endfunction()
