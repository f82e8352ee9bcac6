# Build helpers shared by every area.

if(ZEV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZEV_FUZZ)
  # -O1 after the build type's flags: unoptimised code runs the targets several times slower.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
endif()

# Warnings for our own code (not for generated moc/uic files).
add_library(zev_warnings INTERFACE)
target_compile_options(zev_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror -Wno-error=deprecated-declarations)
# GCC 12's flow-sensitive bounds warnings misfire on inlined standard-library copies at -O2 and
# -O3 (vector inserts and string concatenations): shown, but not fatal, in optimised builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zev_warnings INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-Wno-error=array-bounds -Wno-error=restrict -Wno-error=stringop-overflow>)
endif()

# zev_public_headers(TARGET)
# Makes the headers of the current folder of src/ visible as "<folder below src>/<name>.h" to
# TARGET and to the targets that link it, and to no other: each target has an include folder of
# its own in the build tree with links to its folder's headers, so a header of an area that a
# target does not link is not found and an undeclared dependency fails to build.
function(zev_public_headers target)
  file(RELATIVE_PATH below_src ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_root ${PROJECT_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${include_root}/${below_src})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    if(NOT EXISTS ${include_root}/${below_src}/${name})
      file(CREATE_LINK ${header} ${include_root}/${below_src}/${name} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${include_root})
  else()
    target_include_directories(${target} PUBLIC ${include_root})
  endif()
endfunction()

# add_subdirectory for each listed folder of ROOT; a listed folder without a CMakeLists.txt is
# an error, so an area cannot drop out of the build unnoticed.
function(zev_add_subdirectories root)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${root}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${root}/${dir}: listed area without a CMakeLists.txt")
    endif()
    add_subdirectory(${PROJECT_SOURCE_DIR}/${root}/${dir} ${PROJECT_BINARY_DIR}/${root}/${dir})
  endforeach()
endfunction()

# zev_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# A GoogleTest executable whose cases are registered with CTest one by one. Each program has
# its own home and settings folder (tests/support/test_main.cpp); its cases share them, so they
# run one at a time, while other programs run beside them.
function(zev_add_gtest name)
  if(NOT ZEV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zev_test_main GTest::gtest GTest::gmock zev_warnings)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES RESOURCE_LOCK ${name})
endfunction()

# zev_add_fuzzer(NAME SOURCES a.cpp LIBS lib1)
# A libFuzzer target, only in a ZEV_FUZZ (clang) build; `fuzzers` builds them all.
function(zev_add_fuzzer name)
  if(NOT ZEV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} zev_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()

# zev_windows_library_names(TARGET)
# On Windows the libraries are loaded by their plain names ("rinex.dll", "zevcnvt.dll"), and the
# exported entries keep their undecorated names also where __stdcall decorates them (32-bit).
function(zev_windows_library_names target)
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
endfunction()
