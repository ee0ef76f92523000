# cmake -DHELP2MAN=... -DPROGRAM=... -DPAGE_NAME=... -DDESCRIPTION=... -DCOMMANDS=a;b -DOUTPUT=x.1.gz
#   -P RunHelp2man.cmake
# One man page from the program's --help, with a section per command's own --help.
get_filename_component(work ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${work})
set(include_file ${work}/${PAGE_NAME}.h2m)
set(roff "")
foreach(command IN LISTS COMMANDS)
  execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed (${status})")
  endif()
  # Shown as written: backslashes escaped, a line starting with a dot or quote kept as text.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(TOUPPER "${PAGE_NAME} ${command}" title)
  string(APPEND roff "[${title}]\n.nf\n${help}.fi\n")
endforeach()
set(include_option "")
if(roff)
  file(WRITE ${include_file} "${roff}")
  set(include_option --include=${include_file})
endif()

set(plain ${work}/${PAGE_NAME}.1)
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${DESCRIPTION} ${include_option}
          --output=${plain} ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM} (${status})")
endif()
# help2man names the page after the program's file; the page keeps the installed name.
execute_process(COMMAND gzip -9 -n -f ${plain} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
file(RENAME ${plain}.gz ${OUTPUT})
