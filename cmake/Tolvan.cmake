# Shared build rules for Tolvan's own code.

# Warnings are errors on our code only; third-party headers come in as SYSTEM.
function(tolvan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# tolvan_library(<folder> [DEPENDS <targets>...])
#
# Declares the static library tolvan_<folder> from the .cpp files of
# src/<folder>. DEPENDS states the layering: the libraries and packages this
# one may use. A folder without sources yet becomes an interface library that
# carries its dependencies, so later code only has to add files.
function(tolvan_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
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
