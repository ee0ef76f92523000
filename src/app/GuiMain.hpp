#pragma once
// The window front end: what `pellmark` without arguments runs.

class QIcon;

namespace pellmark::app {

// Creates the application and the main window (start-up runs there) and runs the event loop
// until the window closes; the settings are written when it has closed. Returns 0, or 2 when
// start-up ended the program because a companion is missing (its message was shown first)
// or when there is no display to open the window on.
int RunGui(int argc, char** argv);

// The program's icon, as the window, the about box and the desktop entry show it.
QIcon ProgramIcon();

}  // namespace pellmark::app
