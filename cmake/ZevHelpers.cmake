# Build helpers shared by every area.

if(ZEV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZEV_FUZZ)
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
endif()

# Warnings for our own code (not for generated moc/uic files).
add_library(zev_warnings INTERFACE)
target_compile_options(zev_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror -Wno-error=deprecated-declarations)
target_include_directories(zev_warnings INTERFACE ${PROJECT_SOURCE_DIR}/src)

# add_subdirectory for each listed folder of ROOT that has a CMakeLists.txt.
function(zev_add_subdirectories root)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${root}/${dir}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${root}/${dir} ${PROJECT_BINARY_DIR}/${root}/${dir})
    endif()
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
