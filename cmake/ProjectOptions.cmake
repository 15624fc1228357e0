# Build-wide settings for our own code.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Third-party headers (GoogleTest, Qt, benchmark) come in as system includes, so these only
# judge our code. Errors only where asked (the project's scripts and CI): a newer compiler's new
# warning must not break a user's build.
add_compile_options(-Wall -Wextra)
option(WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

option(ENABLE_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ENABLE_SANITIZERS)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer, for the code that runs on several threads. It cannot be mixed with
# AddressSanitizer, so it is a build of its own (scripts/test.sh --ci builds the operations'
# tests with it).
option(ENABLE_THREAD_SANITIZER "Build with ThreadSanitizer" OFF)
if(ENABLE_THREAD_SANITIZER)
  if(ENABLE_SANITIZERS)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be in one build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# libFuzzer targets (clang only). Instruments every library for coverage and turns on the
# sanitizers, so a fuzz build is a build of its own (scripts/fuzz.sh).
option(ENABLE_FUZZING "Build the libFuzzer targets" OFF)
if(ENABLE_FUZZING)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Hardening, as Debian builds its own packages: the flags of dpkg-buildflags with every hardening
# feature (fortified string and memory functions, the strong stack protector, format checks,
# relocations read-only and bound at start), position-independent executables, and stack clash
# and control-flow protection, which Debian 12's dpkg-buildflags does not add yet. Only in
# optimised builds, as fortify works through the optimiser, and the build type keeps its own -O;
# never with the sanitizers or the fuzzers, whose instrumentation these would fight.
option(ENABLE_HARDENING "Build with Debian's hardening flags (optimised builds without sanitizers or fuzzing)" ON)
set(HARDENING_ACTIVE OFF)
if(ENABLE_HARDENING AND NOT (ENABLE_SANITIZERS OR ENABLE_THREAD_SANITIZER OR ENABLE_FUZZING))
  set(HARDENING_ACTIVE ON)
  set(hardened_config $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)

  # Every static library ends up in an executable, which PIE makes position-independent.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()

  set(hardening_compile)
  set(hardening_link)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      # From the source folder, as a package build runs it: its file-prefix map then names the sources.
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(O|g)")
      if(kind STREQUAL LDFLAGS)
        list(APPEND hardening_link ${flags})
      else()
        list(APPEND hardening_compile ${flags})
      endif()
    endforeach()
  else()
    message(STATUS "dpkg-buildflags not found: hardened only with PIE, stack clash and control-flow protection")
  endif()

  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "HAVE${flag}" have_flag)
    check_cxx_compiler_flag(${flag} ${have_flag})
    if(${have_flag} AND NOT flag IN_LIST hardening_compile)
      list(APPEND hardening_compile ${flag})
    endif()
  endforeach()

  add_compile_options("$<${hardened_config}:${hardening_compile}>")
  add_link_options("$<${hardened_config}:${hardening_link}>")
endif()
