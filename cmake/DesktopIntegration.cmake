# install_desktop_integration(PROGRAM DESKTOP_FILE)
# Installs a program's desktop entry and its icon, exported at build time by iconexport, into
# the hicolor theme under the install prefix.
function(install_desktop_integration program desktop_file)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(sizes 32x32 16x16)
  list(TRANSFORM sizes APPEND /${program}.png OUTPUT_VARIABLE files)
  list(TRANSFORM files PREPEND ${folder}/)
  add_custom_command(
    OUTPUT ${files}
    COMMAND iconexport ${program} ${folder}
    DEPENDS iconexport
    COMMENT "Exporting the ${program} icon")
  add_custom_target(${program}_icons ALL DEPENDS ${files})
  foreach(size IN LISTS sizes)
    install(FILES ${folder}/${size}/${program}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
  endforeach()
  install(FILES ${desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endfunction()
