#include "core/CommandLine.hpp"

#include <charconv>
#include <cmath>
#include <ostream>
#include <system_error>

#include "core/ExitStatus.hpp"

namespace pellmark::core {

namespace {

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The name stands in the text as a word of its own: "--maps" in "[--maps]", not in "--maps-x".
bool Mentions(std::string_view text, std::string_view name) {
  for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    const bool starts = at == 0 || !IsNameCharacter(text[at - 1]);
    if (starts && (end == text.size() || !IsNameCharacter(text[end]))) return true;
  }
  return false;
}

}  // namespace

TCommandLine::TCommandLine(std::string program) : program_(std::move(program)) {
  Flag({"-h", "--help"}, help_);
  Flag({"-V", "--version"}, version_);
}

TCommandLine& TCommandLine::Add(std::initializer_list<std::string_view> names, TOption option) {
  for (std::string_view name : names) option.Names.emplace_back(name);
  options_.push_back(std::move(option));
  return *this;
}

TCommandLine& TCommandLine::Flag(std::initializer_list<std::string_view> names, bool& target) {
  TOption option;
  option.Flag = &target;
  option.Least = option.Most = 0;
  return Add(names, std::move(option));
}

TCommandLine& TCommandLine::Option(std::initializer_list<std::string_view> names,
                                   std::function<void(const std::string&)> take, std::string wants) {
  TOption option;
  option.Take = [take = std::move(take)](const std::vector<std::string>& values) { take(values[0]); };
  option.Wants = std::move(wants);
  return Add(names, std::move(option));
}

TCommandLine& TCommandLine::Option(std::initializer_list<std::string_view> names, std::string& target,
                                   std::string wants) {
  return Option(
      names, [&target](const std::string& value) { target = value; }, std::move(wants));
}

TCommandLine& TCommandLine::Option(std::initializer_list<std::string_view> names,
                                   std::optional<std::string>& target, std::string wants) {
  return Option(
      names, [&target](const std::string& value) { target = value; }, std::move(wants));
}

TCommandLine& TCommandLine::Option(std::initializer_list<std::string_view> names,
                                   std::vector<std::string>& target, std::string wants) {
  return Option(
      names, [&target](const std::string& value) { target.push_back(value); }, std::move(wants));
}

TCommandLine& TCommandLine::Values(std::initializer_list<std::string_view> names, size_t least, size_t most,
                                   std::function<void(const std::vector<std::string>&)> take,
                                   std::string wants, std::function<bool(const std::string&)> more) {
  TOption option;
  option.Least = least;
  option.Most = most;
  option.Take = std::move(take);
  option.More = std::move(more);
  option.Wants = std::move(wants);
  return Add(names, std::move(option));
}

TCommandLine& TCommandLine::Plain(std::vector<std::string>& target) {
  plain_ = &target;
  return *this;
}

const TCommandLine::TOption* TCommandLine::Find(std::string_view name) const {
  for (const TOption& option : options_) {
    for (const std::string& known : option.Names)
      if (known == name) return &option;
  }
  return nullptr;
}

TCommandLine::TAnswer TCommandLine::Parse(std::span<const std::string_view> args) {
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || !LooksLikeOption(arg)) {
      if (plain_ == nullptr) throw TUsageError("unknown argument '" + std::string(arg) + "'");
      plain_->emplace_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const TOption* option = Find(name);
    if (option == nullptr || (option->Flag != nullptr && equals != std::string_view::npos))
      throw TUsageError("unknown argument '" + std::string(arg) + "'");
    if (option->Flag != nullptr) {
      *option->Flag = true;
      continue;
    }
    std::vector<std::string> values;
    if (equals != std::string_view::npos) values.emplace_back(arg.substr(equals + 1));
    // One value is taken as it is; of several, none looks like an option.
    const bool one = option->Most == 1;
    while (values.size() < option->Least && i + 1 < args.size() &&
           (one || (!LooksLikeOption(args[i + 1]) && args[i + 1] != "--")))
      values.emplace_back(args[++i]);
    while (values.size() < option->Most && i + 1 < args.size() && !LooksLikeOption(args[i + 1]) &&
           args[i + 1] != "--" && (!option->More || option->More(std::string(args[i + 1]))))
      values.emplace_back(args[++i]);
    const std::string wants = std::string(name) + " wants " + option->Wants;
    if (values.size() < option->Least) throw TUsageError(wants);
    for (const std::string& value : values)
      if (value.empty()) throw TUsageError(wants);
    option->Take(values);
  }
  if (help_) return TAnswer::Help;
  if (version_) return TAnswer::Version;
  return TAnswer::Run;
}

TCommandLine::TAnswer TCommandLine::Parse(int argc, const char* const* argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return Parse(args);
}

std::vector<std::string> TCommandLine::Undocumented(std::string_view help) const {
  std::vector<std::string> missing;
  for (const TOption& option : options_) {
    const std::string* longest = &option.Names.front();
    for (const std::string& name : option.Names)
      if (name.size() > longest->size()) longest = &name;
    if (!Mentions(help, *longest)) missing.push_back(*longest);
  }
  return missing;
}

int TCommandLine::Refuse(const TUsageError& error, std::ostream& err) const {
  err << program_ << ": " << error.what() << "\nTry '" << program_ << " --help'.\n";
  return exitstatus::kUsage;
}

std::optional<int> TCommandLine::Answer(std::span<const std::string_view> args, std::ostream& out,
                                        std::ostream& err, const std::function<void(std::ostream&)>& help,
                                        std::string_view version, const std::function<void()>& check) {
  try {
    switch (Parse(args)) {
      case TAnswer::Help:
        help(out);
        return exitstatus::kOk;
      case TAnswer::Version:
        out << version << '\n';
        return exitstatus::kOk;
      case TAnswer::Run:
        break;
    }
    if (check) check();
  } catch (const TUsageError& e) {
    return Refuse(e, err);
  }
  return std::nullopt;
}

std::optional<int> TCommandLine::Answer(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err, const std::function<void(std::ostream&)>& help,
                                        std::string_view version, const std::function<void()>& check) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return Answer(args, out, err, help, version, check);
}

bool LooksLikeOption(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-' || arg.find(' ') != std::string_view::npos) return false;
  double number = 0;
  const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), number);
  return ec != std::errc() || end != arg.data() + arg.size();
}

std::optional<double> NumberIn(std::string_view text, double low, double high) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !(value >= low && value <= high))
    return std::nullopt;
  return value;
}

}  // namespace pellmark::core
