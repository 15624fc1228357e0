# install_desktop_integration(PROGRAM DESKTOP_FILE)
# What a desktop needs to show a program: its desktop entry, and its icon in the hicolor theme
# at every size below, exported at build time by iconexport.

# The resource pictures are 16 and 32 pixels; the larger sizes are whole multiples of them, so
# every pixel stays a sharp square.
set(DESKTOP_ICON_SIZES 16 32 48 64 128 256)

function(install_desktop_integration program desktop_file)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(icons)
  foreach(size IN LISTS DESKTOP_ICON_SIZES)
    list(APPEND icons ${folder}/${size}x${size}/${program}.png)
    install(FILES ${folder}/${size}x${size}/${program}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_command(
    OUTPUT ${icons}
    COMMAND iconexport ${program} ${folder} ${DESKTOP_ICON_SIZES}
    DEPENDS iconexport
    COMMENT "Exporting the ${program} icon")
  add_custom_target(${program}_icons ALL DEPENDS ${icons})

  install(FILES ${desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endfunction()
