# install_gzipped(FILE DESTINATION): FILE, made in the current build folder, compressed at build
# time with gzip -9n as Debian ships manual pages and changelogs, and installed as FILE.gz.
find_program(GZIP gzip REQUIRED)

function(install_gzipped file destination)
  add_custom_command(
    OUTPUT ${file}.gz
    COMMAND ${GZIP} -9 -n -k -f ${file}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${file}" target)
  add_custom_target(${target}_gz ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz DESTINATION ${destination})
endfunction()
