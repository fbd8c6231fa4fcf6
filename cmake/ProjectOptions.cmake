# Compiler settings shared by every target of the project.

add_library(tamrix_options INTERFACE)
target_compile_options(tamrix_options INTERFACE
  -Wall -Wextra -Werror -Wno-unused-parameter
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wno-missing-field-initializers>)

if(TAMRIX_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

# tamrix_add_test(NAME SOURCES file... LIBS lib...)
# One GoogleTest executable; every test runs with its own private state folder
# (the support library's main sets it up), so tests never share a registry.
function(tamrix_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tamrix_options tamrix_test_support ${T_LIBS} GTest::gmock)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "TAMRIX_BUILD_DIR=${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
