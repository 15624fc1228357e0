# target_avx2_kernel(TARGET SOURCE DEFINITION), target_avx512_kernel(TARGET SOURCE DEFINITION)
# On x86-64 a kernel is one file built for AVX2 (or AVX-512 with its byte and word
# instructions) and chosen at run time (DEFINITION tells the library it is there); elsewhere
# the plain C++ kernel serves.
function(target_wide_kernel target source definition options)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${options}")
    target_compile_definitions(${target} PRIVATE ${definition})
  endif()
endfunction()

function(target_avx2_kernel target source definition)
  target_wide_kernel(${target} ${source} ${definition} "-mavx2")
endfunction()

function(target_avx512_kernel target source definition)
  target_wide_kernel(${target} ${source} ${definition} "-mavx512f;-mavx512bw")
endfunction()
