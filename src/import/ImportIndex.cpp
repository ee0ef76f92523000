#include "import/ImportIndex.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

#include "import/SoundFile.hpp"

namespace pellmark::import {

namespace {

std::string Escape(const std::string& field) {
  std::string out;
  for (const char c : field) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      default:
        return false;
    }
  }
  return true;
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string FormatIndexLine(const TImportRecord& record) {
  return std::to_string(record.Size) + '\t' + Escape(record.Start) + '\t' + Escape(record.SourceName) + '\t' +
         Escape(record.Output) + '\n';
}

bool ParseIndexLine(const std::string& line, TImportRecord& record) {
  std::string_view rest(line);
  std::string_view fields[4];
  for (int i = 0; i < 4; ++i) {
    const size_t tab = rest.find('\t');
    if ((tab == std::string_view::npos) != (i == 3)) return false;
    fields[i] = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
  }
  const char* end = fields[0].data() + fields[0].size();
  const auto [ptr, ec] = std::from_chars(fields[0].data(), end, record.Size);
  if (ec != std::errc() || ptr != end || fields[0].empty() || record.Size < 0) return false;
  return Unescape(fields[1], record.Start) && Unescape(fields[2], record.SourceName) &&
         Unescape(fields[3], record.Output) && !record.Output.empty();
}

TImportIndex::TImportIndex(const std::filesystem::path& folder, bool read_only)
    : folder_(folder), path_(folder / kIndexFileName) {
  fd_ =
      ::open(path_.c_str(), read_only ? O_RDONLY | O_CLOEXEC : O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    if (read_only && errno == ENOENT) return;
    throw TImportError(SystemError("cannot open " + path_.string()));
  }
  if (!read_only && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK)
      throw TImportError("another pellmark import is writing into " + folder.string());
    errno = error;
    throw TImportError(SystemError("cannot lock " + path_.string()));
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, sizeof(buffer), static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw TImportError(SystemError("cannot read " + path_.string()));
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  std::istringstream lines(text);
  std::string line;
  TImportRecord record;
  while (std::getline(lines, line)) {
    if (!ParseIndexLine(line, record)) continue;
    records_.push_back(record);
    NoteOutput(record);
  }
}

void TImportIndex::NoteOutput(const TImportRecord& record) {
  struct stat st {};
  if (::stat((folder_ / record.Output).c_str(), &st) == 0) outputs_.insert({st.st_dev, st.st_ino});
}

bool TImportIndex::Wrote(const std::filesystem::path& path) const {
  struct stat st {};
  return !outputs_.empty() && ::stat(path.c_str(), &st) == 0 && outputs_.count({st.st_dev, st.st_ino}) > 0;
}

TImportIndex::~TImportIndex() {
  if (fd_ >= 0) ::close(fd_);
}

const TImportRecord* TImportIndex::Find(int64_t size, const std::string& start,
                                        const std::string& source_name) const {
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    if (it->Size == size && it->Start == start && it->SourceName == source_name) return &*it;
  }
  return nullptr;
}

void TImportIndex::Add(const TImportRecord& record) {
  if (fd_ < 0) throw TImportError("the import index of this folder is open for reading only");
  const std::string line = FormatIndexLine(record);
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t wrote = ::write(fd_, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw TImportError(SystemError("cannot write " + path_.string()));
    done += static_cast<size_t>(wrote);
  }
  records_.push_back(record);
  NoteOutput(record);
}

}  // namespace pellmark::import
