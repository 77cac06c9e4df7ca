# The include check over a small tree with a folder of generated sources: a CMake build folder's are
# passed over, any other folder's belong to no layer.
#   cmake -D PYTHON=<interpreter> -D CHECK=<check_includes.py> -D WORK=<folder> -P other_build_folder.cmake
foreach(case "build-fuzz;CMakeCache.txt;0" "generated;README;1")
    list(GET case 0 folder)
    list(GET case 1 marker)
    list(GET case 2 expected)
    set(tree ${WORK}/tree-with-${folder})
    file(REMOVE_RECURSE ${tree})
    file(WRITE ${tree}/app/App/main.cpp "int main() { return 0; }\n")
    file(WRITE ${tree}/${folder}/${marker} "")
    file(WRITE ${tree}/${folder}/app/moc_main.cpp "#include \"../../app/App/main.cpp\"\n")
    execute_process(COMMAND ${PYTHON} ${CHECK} ${tree} /dev/null --rule "layer app-App app/App/"
                            --rule "allow app-App ->"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL expected)
        message(FATAL_ERROR "${folder}: the check ended with ${status}, not ${expected}:\n${output}")
    endif()
endforeach()
