#pragma once
// A limit on how long a companion program may run. A decoder that hangs keeps its lock, and
// the controller never stops a companion, so every later recording would wait on it: past the
// limit the program ends itself, saying why, and the kernel drops its locks with it.
//
// The limit is a real-time interval timer (SIGALRM); when it runs out, the message goes to
// standard error and the process ends with _exit(status), without unwinding: the program is
// stuck somewhere, and nothing may run that could be stuck the same way. Files a program
// writes without a name until they are complete (O_TMPFILE) leave nothing behind.
#include <chrono>
#include <string>

namespace pellmark::platform {

// Starts the limit, replacing any earlier one; a limit of 0 or less sets none.
void ArmWatchdog(std::chrono::duration<double> limit, const std::string& message, int status);
// Stops it: the work it guarded is done.
void DisarmWatchdog();

}  // namespace pellmark::platform
