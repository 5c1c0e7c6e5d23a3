# Shared build rules: warnings and sanitizers are set once here, units call the helpers below.

set(VANTOR_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# A unity build includes the .cpp files into one source, so GCC takes a type from a file's anonymous
# namespace, used in that file's own classes, for one that leaks out of a header.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VANTOR_WARNING_FLAGS $<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
endif()
if(VANTOR_WARNINGS_AS_ERRORS)
  list(APPEND VANTOR_WARNING_FLAGS -Werror)
endif()

if(VANTOR_SANITIZE OR VANTOR_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VANTOR_FUZZ)
  # Coverage instrumentation everywhere; the libFuzzer main only in the fuzz executables.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # clang 16 implements the conditionally trivial special members that libstdc++ 12's <expected>
  # needs but still reports the older concepts level, which hides std::expected from it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-D__cpp_concepts=202002L -Wno-builtin-macro-redefined -Wno-macro-redefined)
  endif()
endif()

# Adds every direct or nested folder below DIR that holds a CMakeLists.txt, outermost first.
function(vantor_add_subdirectories dir)
  if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    return()
  endif()
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(sub ${list_file} DIRECTORY)
    # A folder whose parent already has a CMakeLists.txt is the parent's business.
    get_filename_component(parent ${sub} DIRECTORY)
    if(NOT parent STREQUAL dir AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/CMakeLists.txt)
      continue()
    endif()
    add_subdirectory(${sub})
  endforeach()
endfunction()

function(vantor_target_defaults target)
  target_compile_options(${target} PRIVATE ${VANTOR_WARNING_FLAGS})
endfunction()

# Gives a unit an include folder of its own: its headers, linked under their path from the source
# root (build/include/PlatformCore/Platform/Core/MainQueue.h -> Platform/Core/MainQueue.h). A unit
# sees the headers of the units it links and no others, so an include of a unit it does not depend
# on does not compile. Headers in a subfolder with a CMakeLists.txt of its own belong to that unit.
function(_vantor_public_headers name out)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  file(GLOB_RECURSE headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    set(owner_dir ${header})
    set(owned ON)
    while(owner_dir MATCHES "/")
      get_filename_component(owner_dir ${owner_dir} DIRECTORY)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${owner_dir}/CMakeLists.txt)
        set(owned OFF)
        break()
      endif()
    endwhile()
    if(owned)
      get_filename_component(link_dir ${root}/${folder}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${link_dir})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# vantor_library(NAME SOURCES a.cpp b.cpp PUBLIC_DEPS other_target ... PRIVATE_DEPS ... )
# PUBLIC_DEPS are the targets whose headers this unit's headers include (its users see them too);
# PRIVATE_DEPS are used by its .cpp files only; PlatformCore comes with every unit. DEPS is an
# older spelling of PUBLIC_DEPS, still accepted so folders written before the split keep building.
# Headers are included by their path from the repository root, which shows the layer:
# #include "Platform/Core/MainQueue.h", "ZentrelNextKit/TactileCoopPhysicsKit/HydraulicDoorSpring.h".
# A unit compiles against its own headers and those of the units it links, nothing else.
function(vantor_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;DEPS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vantor_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  _vantor_public_headers(${name} include_root)
  target_include_directories(${name} PUBLIC ${include_root})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # Every unit may say why it failed (Platform/Core/Error.h), so every unit sees the bottom one.
  if(NOT name STREQUAL "PlatformCore")
    target_link_libraries(${name} PUBLIC PlatformCore)
  endif()
  vantor_target_defaults(${name})
endfunction()

# vantor_test(NAME SOURCES ... DEPS ... LABELS ...): one GoogleTest executable, registered with CTest
# test by test. A label names the real service the tests need (gl, redis, display, audio).
function(vantor_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Test sources share heavy headers (GoogleTest, the units under test): compiling each test
  # program as one source more than halves the test build, which is most of a clean build.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  # Every test may run programs, start Xvfb and poll through tests/support ("support/Process.h").
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} VantorTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  vantor_target_defaults(${name})
  # A test's own code is set-up and assertions: in an optimised tree it compiles without
  # optimisation or debug information, two to three times faster, while the libraries it tests
  # stay as the application ships them.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0 -g0>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENV)
    list(APPEND props ENVIRONMENT "${ARG_ENV}")
  endif()
  # The sanitizer tree runs no GL or display test (`./build.sh test` leaves those labels out
  # there), so it does not build their programs either.
  if(VANTOR_SANITIZE AND ("gl" IN_LIST ARG_LABELS OR "display" IN_LIST ARG_LABELS))
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

function(vantor_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  vantor_target_defaults(${name})
endfunction()

# vantor_fuzz(NAME SOURCES ... DEPS ...): a libFuzzer executable, part of the fuzz_all target.
function(vantor_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  vantor_target_defaults(${name})
  add_dependencies(fuzz_all ${name})
endfunction()

# Every build-system target below DIR and its subfolders, in folder order.
function(_vantor_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _vantor_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# vantor_write_unit_graph(FILE): writes CMake's own view of the units (the libraries and
# executables below Platform/, ZentrelNextKit/ and Vantor3D/) for the layering test, one fact a line:
#   unit <target> <library|executable> <folder>     folder relative to the source root
#   source <target> <file>                          file relative to the source root
#   dep <target> <target or library>                what it links, public or private
#   public <target> <target or library>             what its users link with it
# Call it once, after every folder has been added.
function(vantor_write_unit_graph file)
  _vantor_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(text "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      set(kind library)
    elseif(type STREQUAL "EXECUTABLE")
      set(kind executable)
    else()
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    if(NOT folder MATCHES "^(Platform|ZentrelNextKit|Vantor3D)/")
      continue()
    endif()
    string(APPEND text "unit ${target} ${kind} ${folder}\n")
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${path})
      string(APPEND text "source ${target} ${path}\n")
    endforeach()
    foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(deps ${target} ${property})
      if(NOT deps)
        continue()
      endif()
      set(word dep)
      if(property STREQUAL "INTERFACE_LINK_LIBRARIES")
        set(word public)
      endif()
      foreach(dep IN LISTS deps)
        # Private dependencies of a static library appear as $<LINK_ONLY:...> for its users.
        if(NOT dep MATCHES "^\\$<")
          string(APPEND text "${word} ${target} ${dep}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
