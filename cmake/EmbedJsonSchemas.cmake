# Writes one C++ source holding the JSON schema files as compiled-in texts, byte for byte.
# Run as a script: cmake -DOUTPUT=<file.cpp> -DSCHEMAS=<a.json;b.json;...> -P EmbedJsonSchemas.cmake
# Each file becomes QORLIB_EMBEDDED_SCHEMA(<file stem>, ...). One final line feed of a file is not part of
# its text; "@QORLIB_SCHEMA_HOST_URL@" stands for the project's schema host and is spliced in as the
# QORLIB_SCHEMA_HOST_URL macro, so the host stays one constant in the code.

# Raw-string pieces stay well below the compilers' limits for one literal; cuts fall after a line feed
# so no piece splits a UTF-8 sequence.
set(piece_limit 8000)
set(delimiter "qorjson")
set(placeholder "@QORLIB_SCHEMA_HOST_URL@")

# Appends `text` to the variable `out` as raw-string pieces.
function(append_raw_pieces out text)
    set(result "${${out}}")
    string(LENGTH "${text}" remaining)
    while(remaining GREATER piece_limit)
        string(SUBSTRING "${text}" 0 ${piece_limit} head)
        string(FIND "${head}" "\n" cut REVERSE)
        if(cut LESS 0)
            message(FATAL_ERROR "a schema line is longer than ${piece_limit} bytes")
        endif()
        math(EXPR cut "${cut} + 1")
        string(SUBSTRING "${text}" 0 ${cut} head)
        string(SUBSTRING "${text}" ${cut} -1 text)
        string(APPEND result "R\"${delimiter}(${head})${delimiter}\"\n    ")
        string(LENGTH "${text}" remaining)
    endwhile()
    string(APPEND result "R\"${delimiter}(${text})${delimiter}\"")
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(body "")
foreach(schema IN LISTS SCHEMAS)
    get_filename_component(name "${schema}" NAME_WE)
    file(READ "${schema}" text)
    if(text MATCHES "\\)${delimiter}\"")
        message(FATAL_ERROR "${schema} holds the raw-string delimiter ')${delimiter}\"'")
    endif()
    string(REGEX REPLACE "\n$" "" text "${text}")
    set(literal "")
    string(FIND "${text}" "${placeholder}" at)
    while(at GREATER_EQUAL 0)
        string(SUBSTRING "${text}" 0 ${at} before)
        string(LENGTH "${placeholder}" skip)
        math(EXPR at "${at} + ${skip}")
        string(SUBSTRING "${text}" ${at} -1 text)
        append_raw_pieces(literal "${before}")
        string(APPEND literal " QORLIB_SCHEMA_HOST_URL ")
        string(FIND "${text}" "${placeholder}" at)
    endwhile()
    append_raw_pieces(literal "${text}")
    string(APPEND body "QORLIB_EMBEDDED_SCHEMA(${name},\n    ${literal})\n\n")
endforeach()

set(content "// Generated at build time from QorLib/Json/schemas/*.json by cmake/EmbedJsonSchemas.cmake: edit the
// .json files, not this file.
#include \"Json/EmbeddedSchemaDefine.h\"

namespace QorLib::EmbeddedResource {

${body}} // namespace QorLib::EmbeddedResource
")
# Rewritten only when it changes, so an unchanged schema set does not rebuild the library.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
endif()
