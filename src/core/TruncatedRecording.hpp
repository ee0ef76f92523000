#pragma once
// A recording whose file ends before its header says it does (a recorder that crashed, a copy
// that broke off) is read as far as it goes: the sound that is there is worth its picture.
// Every reader says so in the same words, so the import, the archive and the decoder agree.
#include <string>

namespace pellmark::core {

// "truncated: its header says 480.0 s, the file holds 136.0 s; what is there was read"
std::string TruncatedRecordingNote(double header_seconds, double present_seconds);

}  // namespace pellmark::core
