#pragma once
// The one command-line reader of every program and command. Options come first, until "--";
// an option's value follows it ("--opt VALUE") or is joined to it ("--opt=VALUE") and is taken
// as it is, so a negative number ("-74.0") is a value, not an option. A word with a blank is
// never an option either: the decoder gets its whole job as one such argument.
//
// Every program answers -h/--help and -V/--version, and every mistake is one TUsageError,
// told the same way: "PROGRAM: what is wrong" and "Try 'PROGRAM --help'.", exit status 2.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"

namespace pellmark::core {

class TCommandLine {
 public:
  enum class TAnswer { Run, Help, Version };

  // `program` as it names itself in messages: "dunmerrow", "pellmark archive".
  explicit TCommandLine(std::string program);

  // A switch without a value.
  TCommandLine& Flag(std::initializer_list<std::string_view> names, bool& target);
  // An option with one value each time it is given; `take` may refuse it with a TUsageError.
  // `wants` ends the message for a missing or empty value: "--to wants a folder".
  TCommandLine& Option(std::initializer_list<std::string_view> names,
                       std::function<void(const std::string&)> take, std::string wants = "a value");
  TCommandLine& Option(std::initializer_list<std::string_view> names, std::string& target,
                       std::string wants = "a value");
  TCommandLine& Option(std::initializer_list<std::string_view> names, std::optional<std::string>& target,
                       std::string wants = "a value");
  // Repeatable: each value is added.
  TCommandLine& Option(std::initializer_list<std::string_view> names, std::vector<std::string>& target,
                       std::string wants = "a value");
  // An option followed by `least` to `most` values ("--station LAT LON [HEIGHT]", "--tle
  // FILE..."): values are taken while they do not look like an option, beyond the first
  // `least` only while `more` (when given) accepts them.
  TCommandLine& Values(std::initializer_list<std::string_view> names, size_t least, size_t most,
                       std::function<void(const std::vector<std::string>&)> take, std::string wants,
                       std::function<bool(const std::string&)> more = {});
  // Where the plain arguments go; without it a plain argument is a mistake.
  TCommandLine& Plain(std::vector<std::string>& target);

  // Reads the arguments (without the program's own name), handing each option its value in
  // the order given. Help or Version when either was asked for; throws TUsageError.
  TAnswer Parse(std::span<const std::string_view> args);
  TAnswer Parse(int argc, const char* const* argv);

  // The options (by their longest name) the text does not mention: a help text that leaves
  // one out has a man page that does too.
  std::vector<std::string> Undocumented(std::string_view help) const;

  // Tells the mistake on `err` and gives the usage exit status.
  int Refuse(const TUsageError& error, std::ostream& err) const;

  // What every command does before it runs: Parse, --help answered by `help` and --version by
  // the line `version` on `out`, then `check` (which may throw TUsageError) on what was read; a
  // mistake is told on `err` by Refuse. The exit status to end with, or nothing: the command runs.
  std::optional<int> Answer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                            const std::function<void(std::ostream&)>& help, std::string_view version,
                            const std::function<void()>& check = {});
  std::optional<int> Answer(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                            const std::function<void(std::ostream&)>& help, std::string_view version,
                            const std::function<void()>& check = {});
  const std::string& Program() const { return program_; }

 private:
  struct TOption {
    std::vector<std::string> Names;
    bool* Flag = nullptr;
    size_t Least = 1, Most = 1;
    std::function<void(const std::vector<std::string>&)> Take;
    std::function<bool(const std::string&)> More;
    std::string Wants;
  };
  TCommandLine& Add(std::initializer_list<std::string_view> names, TOption option);
  const TOption* Find(std::string_view name) const;

  std::string program_;
  std::vector<TOption> options_;
  std::vector<std::string>* plain_ = nullptr;
  bool help_ = false, version_ = false;
};

// Starts with '-', is more than a '-' alone, holds no blank and is not a number.
bool LooksLikeOption(std::string_view arg);

// The whole text as a number from low to high; none for anything else (blank, trailing text,
// out of range, NaN).
std::optional<double> NumberIn(std::string_view text, double low, double high);

}  // namespace pellmark::core
