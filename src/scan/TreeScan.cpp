/*
 * Walks a folder depth first and reports what it finds through the owner's handlers. Execute()
 * raises the in-progress flag, normalises the start folder and hands it to ScanDirectory(), which
 * gathers one folder's matches and sub-folders, closes and sorts the listing, raises the events
 * and calls itself for the sub-folders. Handlers get no path argument: they read file_found_ and
 * file_size_, so both are set before a "found" event is raised. The mask setters do nothing while
 * the flag is up, which keeps the masks fixed during a walk.
 */
#include "scan/TreeScan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/CommaText.hpp"

namespace pellmark::scan {

namespace {

constexpr char kSeparator = '/';

struct FoundFile {
  std::string path;
  int64_t size;
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Case-insensitive order first; names equal but for case follow by bytes so neither is lost.
bool PathLess(const std::string& a, const std::string& b) {
  const int c = core::CompareText(a, b);
  return c != 0 ? c < 0 : a < b;
}

bool IsHidden(const char* name) { return name[0] == '.'; }

enum class EntryKind { kOther, kDirectory, kFile };

// Links are looked through for files but never for folders: a link to a folder would let a
// recursive walk run in circles.
EntryKind KindOf(int dir_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_REG:
      return EntryKind::kFile;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::kOther;
  }
  // File systems may leave d_type unset, and a link says nothing about its target, so both cases
  // are settled by stat. The first call does not follow links; only a link gets the second,
  // following one, which fails for a dangling link and so yields kOther.
  struct stat st {};
  if (fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kOther;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISLNK(st.st_mode) && fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
    return EntryKind::kFile;
  }
  return EntryKind::kOther;
}

}  // namespace

TTreeScanner::TTreeScanner() : masks_(true, core::TDuplicates::dupIgnore) {}

std::string TTreeScanner::FileMask() const { return masks_.Count() > 0 ? masks_[0] : std::string(); }

void TTreeScanner::SetFileMask(std::string mask) {
  if (search_in_progress_) return;
  masks_.Clear();
  masks_.Add(std::move(mask));
}

std::string TTreeScanner::FileMaskCommaText() const { return core::WriteCommaText(masks_.Strings()); }

void TTreeScanner::SetFileMaskCommaText(std::string_view text) {
  if (search_in_progress_) return;
  masks_.Clear();
  for (std::string& mask : core::ReadCommaText(text)) masks_.Add(std::move(mask));
}

void TTreeScanner::Raise(const TNotifyEvent& event) {
  if (event) event(*this);
}

void TTreeScanner::Execute() {
  search_in_progress_ = true;
  file_found_.clear();
  file_size_ = 0;
  // Cleared on every way out: left set after a handler's exception, it would lock the masks.
  struct InProgressGuard {
    bool& flag;
    ~InProgressGuard() { flag = false; }
  } guard{search_in_progress_};

  if (initial_directory_.empty()) {
    // Given a null buffer, getcwd allocates the result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    initial_directory_ = cwd ? cwd.get() : ".";
  }
  // Names are appended straight to the folder, so "/data" must become "/data/" for "/data/a.wav"
  // to come out right; "/" stays as it is.
  if (initial_directory_.back() != kSeparator) initial_directory_ += kSeparator;

  ScanDirectory(initial_directory_);

  // Lowered before the last event, so an OnSearchDone handler can already change the masks.
  search_in_progress_ = false;
  Raise(on_search_done_);
}

void TTreeScanner::ScanDirectory(const std::string& directory) {
  if (process_messages_) process_messages_();
  file_size_ = 0;
  file_found_ = directory;
  Raise(on_directory_found_);

  // One listing serves both the sub-folders and every mask; it is closed before any report.
  std::vector<std::string> sub_directories;
  std::vector<FoundFile> files;
  {
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (dir) {
      const int dir_fd = dirfd(dir.get());
      while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        // With hidden folders enabled, these two would send the walk back into this folder and its
        // parent.
        if (std::string_view(name) == "." || std::string_view(name) == "..") continue;
        const EntryKind kind = KindOf(dir_fd, *entry);
        if (kind == EntryKind::kDirectory) {
          if (IsHidden(name) && !find_hidden_folders_) continue;
          sub_directories.push_back(directory + name + kSeparator);
        } else if (kind == EntryKind::kFile) {
          if (IsHidden(name) && !find_hidden_files_) continue;
          bool matched = false;
          // Stops at the first hit, so a.wav is listed once even under both "a*" and "*.wav"; with
          // no masks nothing matches.
          for (int i = 0; i < masks_.Count() && !matched; ++i) {
            matched = fnmatch(masks_[i].c_str(), name, FNM_CASEFOLD) == 0;
          }
          if (!matched) continue;
          // This stat follows links, so a linked file reports the size of its target.
          struct stat st {};
          if (fstatat(dir_fd, name, &st, 0) != 0) continue;  // gone since it was listed
          files.push_back(FoundFile{directory + name, static_cast<int64_t>(st.st_size)});
        }
      }
    }
  }
  std::sort(sub_directories.begin(), sub_directories.end(), PathLess);
  std::sort(files.begin(), files.end(),
            [](const FoundFile& a, const FoundFile& b) { return PathLess(a.path, b.path); });

  for (FoundFile& file : files) {
    file_found_ = std::move(file.path);
    file_size_ = file.size;
    Raise(on_file_found_);
  }
  files = {};
  file_size_ = 0;

  for (const std::string& sub_directory : sub_directories) {
    if (recursive_) {
      ScanDirectory(sub_directory);
    } else {
      file_found_ = sub_directory;
      Raise(on_directory_found_);
    }
  }
  Raise(on_directory_done_);
}

}  // namespace pellmark::scan
