# add_shell_program(NAME VERSION SOURCES ... LIBRARIES ...)
# One program on the window shell: NAME_app, an object library of its application class and
# frame part (object, so that the application object, a global nothing names, is always linked
# in; tests link it too), and the executable NAME with the shell's entry (shell_main), installed.
function(add_shell_program name version)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LIBRARIES")
  add_library(${name}_app OBJECT ${arg_SOURCES})
  target_compile_definitions(${name}_app PRIVATE APP_VERSION="${version}")
  target_link_libraries(${name}_app PUBLIC shell ${arg_LIBRARIES})

  add_executable(${name} $<TARGET_OBJECTS:shell_main>)
  target_link_libraries(${name} PRIVATE ${name}_app)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
endfunction()
