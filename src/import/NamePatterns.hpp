#pragma once
// When a recording started, read from its file name. Recorders write their start time into
// the name in many shapes; the table below holds the common ones, tried in its order, each at
// every position of the name from the left, the first that fits with a valid date winning.
//
// A shape is written with these letters: Y M D h m s a digit of the year, month, day, hour,
// minute or second; U a digit of a Unix time (seconds since 1970, UTC); '~' one separator,
// any of - _ . : space T t; Z an optional Z or z after the time (the time is UTC); any other
// character stands for itself, letter case ignored. A match never starts right after a digit
// or ends right before one, so a frequency or a counter is not cut into a date. The shape
// "MMDDhhmm" alone is the controller's own naming and must start the name.
//
// Bad input: any bytes are looked at; a name that fits no shape with a valid date and time
// gives nullopt (the caller falls back to the file's modification time).
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace pellmark::import {

struct TNamePattern {
  std::string_view Shape;
  std::string_view Recorders;  // who writes it, for --help
  std::string_view Example;    // a file name it reads
  bool AtStart = false;        // only where the name starts
};

std::span<const TNamePattern> NamePatterns();

struct TNameTime {
  int Year = 0;  // 0: the name has no year (the controller's MMDDhhmm)
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  bool Utc = false;     // the name says UTC (Z, a Unix time); otherwise the recorder's clock
  size_t Position = 0;  // where the time's text starts in the name, and how long it is
  size_t Length = 0;
  const TNamePattern* Pattern = nullptr;
};

// name: the file name without folder and extension.
std::optional<TNameTime> ParseNameTime(std::string_view name);

}  // namespace pellmark::import
