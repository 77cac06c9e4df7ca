// cxxopts as qor-cmd uses it: a list option never splits its value, so a comma stays in a path.
#pragma once

#ifndef CXXOPTS_VECTOR_DELIMITER
#define CXXOPTS_VECTOR_DELIMITER '\0'
#endif
#include <cxxopts.hpp>
