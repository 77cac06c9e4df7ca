# Every third-party dependency is found once here, from Debian's packages
# (scripts/install-deps installs them). Modules only link the imported targets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(cxxopts REQUIRED)
find_package(TBB REQUIRED)
find_package(OpenEXR REQUIRED)
find_package(Imath REQUIRED)
find_package(TIFF REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)

# Header-only or plain-library packages without CMake configs.
find_path(VALIJSON_INCLUDE_DIR valijson/validator.hpp REQUIRED)
add_library(kb_valijson INTERFACE)
target_include_directories(kb_valijson SYSTEM INTERFACE ${VALIJSON_INCLUDE_DIR})
target_link_libraries(kb_valijson INTERFACE nlohmann_json::nlohmann_json)

find_path(B64_INCLUDE_DIR b64/encode.h REQUIRED)
find_library(B64_LIBRARY b64 REQUIRED)
add_library(kb_b64 INTERFACE)
target_include_directories(kb_b64 SYSTEM INTERFACE ${B64_INCLUDE_DIR})
target_link_libraries(kb_b64 INTERFACE ${B64_LIBRARY})

find_path(JSMN_INCLUDE_DIR jsmn.h REQUIRED)
add_library(kb_jsmn INTERFACE)
target_include_directories(kb_jsmn SYSTEM INTERFACE ${JSMN_INCLUDE_DIR})

if(KB_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(KB_BUILD_BENCH)
    find_package(benchmark QUIET)
endif()
