# The main window and its dialogs, built when PELLMARK_GUI is on and Qt 6 Widgets is there;
# `pellmark` without arguments opens it. Included at the end of this folder's CMakeLists.
if(NOT PELLMARK_GUI)
  return()
endif()
find_package(Qt6 QUIET COMPONENTS Widgets Concurrent)
if(NOT Qt6Widgets_FOUND OR NOT Qt6Concurrent_FOUND)
  message(STATUS "Qt 6 Widgets or Concurrent not found: pellmark is built without its window")
  return()
endif()

pellmark_library(pellmark_gui
  SOURCES
    About.cpp
    AboutForm.cpp
    GuiMain.cpp
    LumoAboutBox.cpp
    MainForm.cpp
    Parameters.cpp
    PictureLoad.cpp
    PicturesTab.cpp
  DEPS pellmark_batch pellmark_decoder Qt6::Widgets Qt6::Concurrent)
qt_add_resources(pellmark_gui pellmark_icons PREFIX /pellmark BASE icons FILES icons/pellmark.png)

target_compile_definitions(pellmark PRIVATE PELLMARK_WITH_GUI)
target_link_libraries(pellmark PRIVATE pellmark_gui)

install(FILES pellmark.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES icons/pellmark.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES icons/pellmark.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
