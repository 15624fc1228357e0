# install_gzipped(FILE DESTINATION [COMPONENT NAME] [EXCLUDE_FROM_ALL]): FILE, made in the current
# build folder, compressed at build time with gzip -9n as Debian ships manual pages and
# changelogs, and installed as FILE.gz. Called again for the same FILE, it installs the one
# compressed copy in another place too.
find_program(GZIP gzip REQUIRED)

function(install_gzipped file destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "EXCLUDE_FROM_ALL" "COMPONENT" "")
  string(MAKE_C_IDENTIFIER "${file}" target)
  if(NOT TARGET ${target}_gz)
    add_custom_command(
      OUTPUT ${file}.gz
      COMMAND ${GZIP} -9 -n -k -f ${file}
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}
      COMMENT "Compressing ${file}"
      VERBATIM)
    add_custom_target(${target}_gz ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz)
  endif()
  set(options)
  if(arg_COMPONENT)
    list(APPEND options COMPONENT ${arg_COMPONENT})
  endif()
  if(arg_EXCLUDE_FROM_ALL)
    list(APPEND options EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz DESTINATION ${destination} ${options})
endfunction()
