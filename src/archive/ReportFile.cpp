#include "archive/ReportFile.hpp"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/UniqueFd.hpp"

namespace pellmark::archive {

namespace {

// A report line lists the messages of one recording; far longer than any is not one.
constexpr size_t kMaxFirstLine = size_t{4} << 20;

struct TOpened {
  platform::TUniqueFd Fd;
  std::optional<std::string> Problem;
};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string Refusal(const std::string& path, const std::string& what) {
  return "--report: " + Quoted(path) + " " + what +
         "; it is left as it is: give a new file's name, or an earlier report to add to";
}

// The first line of the file (without its '\n'), or nothing when it has none this side of
// kMaxFirstLine.
std::optional<std::string> FirstLine(int fd) {
  std::string line;
  char buffer[1 << 16];
  off_t at = 0;
  while (line.size() < kMaxFirstLine) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return line;  // a last line without its '\n' is still a line
    const std::string_view chunk(buffer, static_cast<size_t>(got));
    const size_t end = chunk.find('\n');
    line.append(chunk.substr(0, end));
    if (end != std::string_view::npos) return line;
    at += got;
  }
  return std::nullopt;
}

// What the path names, opened for appending, or why it cannot take the report. A missing
// name is made when create is set, and no problem either way.
TOpened Open(const std::string& path, bool create) {
  TOpened opened;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) {
      opened.Problem = "--report: cannot look at " + Quoted(path) + ": " + std::strerror(errno);
      return opened;
    }
    if (!create) return opened;
    // Another run sharing the report may make it first; then it is added to like any report.
    opened.Fd =
        platform::TUniqueFd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (opened.Fd.Valid()) return opened;
    if (errno != EEXIST) {
      opened.Problem = "--report: cannot make " + Quoted(path) + ": " + std::strerror(errno);
      return opened;
    }
  }
  // Never blocking on a pipe without a reader; O_APPEND so that lines of others stay.
  opened.Fd =
      platform::TUniqueFd(::open(path.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!opened.Fd.Valid()) {
    const int error = errno;
    if (error == EISDIR) {
      opened.Problem = Refusal(path, "is a folder");
    } else if (error == ENOENT) {
      opened.Problem = Refusal(path, "is a link to nothing");
    } else {
      opened.Problem =
          "--report: cannot open " + Quoted(path) + " to read and add to it: " + std::strerror(error);
    }
    return opened;
  }
  struct stat st {};
  if (::fstat(opened.Fd.Get(), &st) != 0) {
    opened.Problem = "--report: cannot look at " + Quoted(path) + ": " + std::strerror(errno);
  } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
    const int flags = ::fcntl(opened.Fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(opened.Fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  } else if (!S_ISREG(st.st_mode)) {
    opened.Problem = Refusal(path, "is not a file");
  } else if (st.st_size > 0) {
    const std::optional<std::string> first = FirstLine(opened.Fd.Get());
    if (!first) {
      opened.Problem = Refusal(path, "cannot be read as a report");
    } else if (!IsReportLine(*first)) {
      opened.Problem =
          Refusal(path, "is not a report of pellmark archive (its first line is not a report line)");
    }
  }
  if (opened.Problem) opened.Fd = platform::TUniqueFd();
  return opened;
}

}  // namespace

bool IsReportLine(std::string_view line) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors) || !value.isObject())
    return false;
  return value["path"].isString() && value["relative"].isString() && value["size"].isIntegral() &&
         value["status"].isString() && value["outputs"].isArray() && value["messages"].isArray();
}

std::optional<std::string> ReportFileProblem(const std::string& path) { return Open(path, false).Problem; }

TReportFile::TReportFile(std::string path) : path_(std::move(path)) {
  TOpened opened = Open(path_, true);
  if (opened.Problem) throw std::runtime_error(*opened.Problem);
  file_.emplace(path_, std::move(opened.Fd));
}

void TReportFile::Append(std::string_view line) { file_->Append(line); }

}  // namespace pellmark::archive
