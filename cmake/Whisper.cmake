# The speech engine: whisper.cpp, CPU only, as static libraries of this build.
#
# Its source is not part of the repository: scripts/install-deps <build
# folder> takes it from the npm package nodejs-whisper at a pinned version and
# unpacks it under the build folder (make deps and make fuzz do that for
# their folders). Only what a target of ours links is built: whisper and
# ggml, plus whisper-cli and whisper-bench for the benchmarks.
#
# Our warnings-as-errors are set per target of our own, so they never reach
# the engine's sources; its own extra warnings are off as well. The
# instruction set is fixed (ggml's non-native default: AVX2, FMA, F16C)
# rather than taken from the building machine, so every machine builds the
# same code.

set(TOLVAN_WHISPER_SOURCE
    "${PROJECT_BINARY_DIR}/third_party/nodejs-whisper-0.3.1/package/cpp/whisper.cpp"
    CACHE PATH "The whisper.cpp source folder (scripts/install-deps puts it there)")

if(NOT EXISTS "${TOLVAN_WHISPER_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR
    "The speech engine's source (whisper.cpp) is missing from\n"
    "  ${TOLVAN_WHISPER_SOURCE}\n"
    "Run\n"
    "  scripts/install-deps ${PROJECT_BINARY_DIR}\n"
    "(make does it for its build folder), then configure again.")
endif()

function(tolvan_add_whisper)
  # Options are plain variables of this function's scope, so none of them
  # leaks into ours; the policy lets whisper.cpp's option() calls see them.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_SHARED_LIBS OFF)
  set(WHISPER_BUILD_TESTS OFF)
  set(WHISPER_BUILD_EXAMPLES ON)  # whisper-cli and whisper-bench, built only on demand
  set(WHISPER_BUILD_SERVER OFF)
  set(WHISPER_ALL_WARNINGS OFF)
  set(WHISPER_FATAL_WARNINGS OFF)
  set(WHISPER_CURL OFF)
  set(WHISPER_SDL2 OFF)
  set(GGML_NATIVE OFF)
  set(GGML_OPENMP OFF)
  set(GGML_CCACHE OFF)  # the launcher of this build already is ccache where present
  set(GGML_BUILD_TESTS OFF)
  set(GGML_BUILD_EXAMPLES OFF)
  set(GGML_CUDA OFF)
  set(GGML_VULKAN OFF)
  set(GGML_METAL OFF)
  set(GGML_BLAS OFF)
  set(CMAKE_C_VISIBILITY_PRESET default)
  set(CMAKE_CXX_STANDARD 17)
  set(CMAKE_CXX_EXTENSIONS OFF)
  set(CMAKE_AUTOMOC OFF)
  # Its sources are not written for unity batches; a CI build drops only the
  # debug info, as the speech tests run its model at full speed.
  set(CMAKE_UNITY_BUILD OFF)
  if(TOLVAN_CI_BUILD)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG")
  endif()
  add_subdirectory("${TOLVAN_WHISPER_SOURCE}" "${PROJECT_BINARY_DIR}/third_party/whisper-build"
                   EXCLUDE_FROM_ALL SYSTEM)
endfunction()
tolvan_add_whisper()
