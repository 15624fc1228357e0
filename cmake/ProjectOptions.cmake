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
# judge our code.
add_compile_options(-Wall -Wextra -Werror)

option(ENABLE_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ENABLE_SANITIZERS)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

enable_testing()

# libFuzzer targets (clang only). Instruments every library for coverage and turns on the
# sanitizers, so a fuzz build is a build of its own (scripts/fuzz.sh).
option(ENABLE_FUZZING "Build the libFuzzer targets" OFF)
if(ENABLE_FUZZING)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# target_avx2_kernel(TARGET SOURCE DEFINITION)
# On x86-64 a kernel is one file built for AVX2 and chosen at run time (DEFINITION tells the
# library it is there); elsewhere the plain C++ kernel serves.
function(target_avx2_kernel target source definition)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-mavx2")
    target_compile_definitions(${target} PRIVATE ${definition})
  endif()
endfunction()
