# The window tests, QTest programs under the offscreen platform; built with the window.
# Included at the end of this folder's CMakeLists.
if(NOT TARGET pellmark_gui)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)

add_library(pellmark_gui_test_support STATIC GuiTestSupport.cpp)
target_link_libraries(pellmark_gui_test_support PUBLIC pellmark_gui Qt6::Test pellmark_companion_doubles)

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/test-tmp)
foreach(name MainFormTest ParametersTest AboutTest PicturesTabTest)
  add_executable(${name} ${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_compile_definitions(${name} PRIVATE PELLMARK_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${name} PRIVATE pellmark_options pellmark_gui_test_support)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TMPDIR=${PROJECT_BINARY_DIR}/test-tmp")
endforeach()
