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

# tamrix_add_test_folder(PREFIX [WHOLE] [NOT_WHOLE file...] LIBS lib... [DEPENDS target...])
# One test executable per *_test.cpp of the calling folder, named PREFIX_<file>, each
# linked with LIBS and built after DEPENDS (libraries the tests load at run time). WHOLE
# also runs each executable whole, every test in one process (the ctest test
# PREFIX_<file>.whole), as a host runs many jobs one after another: state that one job
# leaves behind shows in the next. NOT_WHOLE names the files (without .cpp) left out of
# that run, where one process over every case would take too long for what it adds.
function(tamrix_add_test_folder prefix)
  cmake_parse_arguments(T "WHOLE" "" "LIBS;DEPENDS;NOT_WHOLE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    tamrix_add_test(${prefix}_${n} SOURCES ${t} LIBS ${T_LIBS})
    if(T_DEPENDS)
      add_dependencies(${prefix}_${n} ${T_DEPENDS})
    endif()
    if(T_WHOLE AND NOT n IN_LIST T_NOT_WHOLE)
      add_test(NAME ${prefix}_${n}.whole COMMAND ${prefix}_${n} --gtest_brief=1)
      set_tests_properties(${prefix}_${n}.whole PROPERTIES ENVIRONMENT "TAMRIX_BUILD_DIR=${CMAKE_BINARY_DIR}")
    endif()
  endforeach()
endfunction()

# tamrix_plugin_folder(TARGET FOLDER LINKS lib...)
# One folder of the plug-in (relative to complugins/) as the static library TARGET, built
# from the folder's sources with the hidden visibility of the plug-in. LINKS names what the
# folder builds on: folders below it (scripts/check-layering checks the includes) and the
# platform's libraries. A folder of headers only is an interface library.
function(tamrix_plugin_folder target folder)
  cmake_parse_arguments(F "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${F_LINKS} PRIVATE tamrix_options)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${F_LINKS})
  endif()
endfunction()
