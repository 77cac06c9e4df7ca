# Whether a header name resolves through a library's exported include folders.
#   cmake -D CXX=<compiler> -D FOLDERS=<a|b|...> -D HEADER=<name> -D EXPECT=found|missing -D SOURCE=<root>
#         -D WORK=<folder> -P try_include.cmake
# The probe asks __has_include, so what the header itself includes does not matter. The header is named
# by its path in the source tree and must be there: a moved header is missing everywhere.
if(NOT EXISTS "${SOURCE}/${HEADER}")
    message(FATAL_ERROR "\"${HEADER}\" names no file of the tree")
endif()
string(REPLACE "|" ";" folders "${FOLDERS}")
list(TRANSFORM folders PREPEND "-I")
string(MAKE_C_IDENTIFIER "${HEADER}" id)
set(probe ${WORK}/include_probe_${id}.cpp)
file(WRITE ${probe} "#if !__has_include(\"${HEADER}\")\n#error not found\n#endif\n")
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${folders} ${probe}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
    set(got found)
else()
    set(got missing)
endif()
if(NOT got STREQUAL EXPECT)
    message(FATAL_ERROR "\"${HEADER}\" is ${got} through ${FOLDERS}; expected ${EXPECT}")
endif()
