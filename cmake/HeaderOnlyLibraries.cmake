# fmt, CLI11 and nlohmann-json for a cross-build, header-only from the build machine's packages.
# Only their own folders are put on the include path: the rest of /usr/include belongs to the
# build machine's C library and must not shadow the target's.
set(zev_header_only_root ${PROJECT_BINARY_DIR}/header-only)
foreach(folder fmt CLI nlohmann)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: scripts/setup.sh installs it")
  endif()
  if(NOT EXISTS ${zev_header_only_root}/${folder})
    file(MAKE_DIRECTORY ${zev_header_only_root})
    file(CREATE_LINK /usr/include/${folder} ${zev_header_only_root}/${folder} SYMBOLIC)
  endif()
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt INTERFACE ${zev_header_only_root})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${zev_header_only_root})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${zev_header_only_root})
