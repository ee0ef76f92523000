#pragma once
// What the companion doubles share: their settings come from the environment the test gave
// the controller (children inherit it), and what they were asked is appended to a log file
// the test reads back.
#include <string>

namespace pellmark::test::doubles {

// The variable's value, or fallback when it is unset.
std::string Env(const char* name, const std::string& fallback = "");
int EnvMs(const char* name, int fallback);
// Appends line and a newline to the file named by the variable, if it is set.
void AppendToLog(const char* variable, const std::string& line);
// Writes bytes to path through a temporary name beside it, so a poller never sees half a file.
bool WriteWhole(const std::string& path, const std::string& bytes);
void SleepMs(int ms);

}  // namespace pellmark::test::doubles
