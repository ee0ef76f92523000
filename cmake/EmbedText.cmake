# cmake -DOUTPUT=x.cpp -DHEADER=archive/GalleryLibrary.hpp -DNAMESPACE=pellmark::archive
#   -DNAMES=kA;kB -DFILES=a.js;b.css -P EmbedText.cmake
# A source file giving each text file as a std::string_view constant, so the program carries
# them and never has to find them on the disk.
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
set(body "// Made by the build from the files named below; not to be edited.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} file)
  file(READ ${file} text)
  if(text MATCHES "\\)pellmark_text\"")
    message(FATAL_ERROR "${file} holds the raw string's delimiter")
  endif()
  get_filename_component(base ${file} NAME)
  string(APPEND body "\n// ${base}\nconst std::string_view ${name} = R\"pellmark_text(${text})pellmark_text\";\n")
endforeach()
string(APPEND body "\n}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUTPUT}.new "${body}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
