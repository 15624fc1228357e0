# install_desktop_integration(PROGRAM VERSION <version> DESKTOP <entry.desktop> METAINFO <id.metainfo.xml.in>)
# What a desktop needs to show a program: its desktop entry; its AppStream metainfo (the
# template configured with the program's version, for software centres); its icon in the
# hicolor theme at every size below, exported at build time by iconexport. All in the install
# component desktop, the window programs' package. The entry must be named after the metainfo's
# id (<id>.metainfo.xml.in, <id>.desktop), for AppStream to join the two.

# The resource pictures are 16 and 32 pixels; the larger sizes are whole multiples of them, so
# every pixel stays a sharp square.
set(DESKTOP_ICON_SIZES 16 32 48 64 128 256)

function(install_desktop_integration program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;DESKTOP;METAINFO" "")
  if(NOT arg_VERSION OR NOT arg_DESKTOP OR NOT arg_METAINFO)
    message(FATAL_ERROR "install_desktop_integration(${program}) needs VERSION, DESKTOP and METAINFO")
  endif()

  get_filename_component(entry ${arg_DESKTOP} NAME)
  get_filename_component(metainfo ${arg_METAINFO} NAME)
  string(REGEX REPLACE "\\.metainfo\\.xml\\.in$" "" id ${metainfo})
  if(NOT entry STREQUAL "${id}.desktop")
    message(FATAL_ERROR "install_desktop_integration(${program}): the entry must be ${id}.desktop, after the metainfo's id")
  endif()

  set(folder ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(icons)
  foreach(size IN LISTS DESKTOP_ICON_SIZES)
    list(APPEND icons ${folder}/${size}x${size}/${program}.png)
    install(FILES ${folder}/${size}x${size}/${program}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT desktop)
  endforeach()
  add_custom_command(
    OUTPUT ${icons}
    COMMAND iconexport ${program} ${folder} ${DESKTOP_ICON_SIZES}
    DEPENDS iconexport
    COMMENT "Exporting the ${program} icon")
  add_custom_target(${program}_icons ALL DEPENDS ${icons})

  install(FILES ${arg_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)

  set(PROGRAM_VERSION ${arg_VERSION})
  string(REGEX REPLACE "\\.in$" "" metainfo ${metainfo})
  configure_file(${arg_METAINFO} ${CMAKE_CURRENT_BINARY_DIR}/${metainfo} @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
endfunction()
