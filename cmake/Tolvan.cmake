# Shared build rules for Tolvan's own code.

# Warnings are errors on our code only; third-party headers come in as SYSTEM.
# Every target of ours passes here, so a CI build's code generation is set
# here too: after the build type's -O2 -g, so it wins, and before the few
# files' own -O3, so they keep it.
function(tolvan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(TOLVAN_CI_BUILD)
    # In a unity batch every .cpp but the batch file counts as a header to
    # GCC, so a class of one .cpp holding a type of its anonymous namespace
    # would be flagged as if a header did it.
    target_compile_options(${target} PRIVATE -O1 -g0 $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# tolvan_library(<folder> [DEPENDS <targets>...])
#
# Declares the static library tolvan_<folder> from the .cpp files of
# src/<folder>. DEPENDS states the layering: the libraries and packages this
# one may use. A folder without sources yet becomes an interface library that
# carries its dependencies, so later code only has to add files.
function(tolvan_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  tolvan_declare_layer(${folder} ${ARG_DEPENDS})
  set(target tolvan_${folder})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    tolvan_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
  add_library(tolvan::${folder} ALIAS ${target})
endfunction()

# tolvan_declare_layer(<folder> <depends>...)
#
# Records which of our libraries <folder> may use (the tolvan::<name> among
# its dependencies) and stops the configuration when one of them does not
# come earlier in TOLVAN_LAYERS.
function(tolvan_declare_layer folder)
  list(FIND TOLVAN_LAYERS ${folder} own)
  if(own EQUAL -1)
    message(FATAL_ERROR "${folder} is not in TOLVAN_LAYERS (top CMakeLists.txt)")
  endif()
  set(uses "")
  foreach(dependency ${ARGN})
    if(dependency MATCHES "^tolvan::(.+)$")
      set(used ${CMAKE_MATCH_1})
      list(FIND TOLVAN_LAYERS ${used} position)
      if(position EQUAL -1 OR NOT position LESS own)
        message(FATAL_ERROR "${folder} depends on ${used}, which is not a lower layer in TOLVAN_LAYERS")
      endif()
      list(APPEND uses ${used})
    endif()
  endforeach()
  string(REPLACE ";" " " uses "${uses}")
  set_property(GLOBAL APPEND PROPERTY TOLVAN_DECLARED_LAYERS "${folder}: ${uses}")
endfunction()

# Writes one line per library, "<folder>: <the libraries it names>", in
# layer order, for the layer test.
function(tolvan_write_layers path)
  get_property(lines GLOBAL PROPERTY TOLVAN_DECLARED_LAYERS)
  string(REPLACE ";" "\n" text "${lines}")
  file(GENERATE OUTPUT "${path}" CONTENT "${text}\n")
endfunction()
