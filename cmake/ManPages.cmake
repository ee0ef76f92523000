# Man pages made at build time from each program's --help and --version by help2man, gzipped
# as Debian installs them, and installed in section 1. Without help2man there are none.
#
#   pellmark_man_page(TARGET NAME "one line of what it is" [COMMANDS word ...])
#
# COMMANDS: words that, followed by --help, print the help of a command of the program
# ("import" runs `pellmark import --help`); each becomes a section of the page.
include(GNUInstallDirs)
find_program(PELLMARK_HELP2MAN help2man)
if(NOT PELLMARK_HELP2MAN)
  message(STATUS "help2man not found: no man pages")
endif()

function(pellmark_man_page target)
  cmake_parse_arguments(ARG "" "NAME" "COMMANDS" ${ARGN})
  if(NOT PELLMARK_HELP2MAN)
    return()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${PELLMARK_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${target}>
            -DPAGE_NAME=${target} "-DDESCRIPTION=${ARG_NAME}" "-DCOMMANDS=${ARG_COMMANDS}" -DOUTPUT=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/RunHelp2man.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/RunHelp2man.cmake
    COMMENT "Man page of ${target}"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page})
  set_property(GLOBAL APPEND PROPERTY PELLMARK_MAN_PAGES ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
