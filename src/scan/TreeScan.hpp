#pragma once
// TTreeScanner walks a folder, optionally its whole tree, and reports every file that matches
// one of its masks through events, one at a time; while an event runs, FileFound() and
// FileSize() describe the file or folder being reported. Execute() is synchronous.
//
// Event order for a folder D: OnDirectoryFound(D); OnFileFound for each matching file of D in
// sorted order; then for each sub-folder in sorted order either its whole scan (recursive) or
// one OnDirectoryFound with its path (flat); then OnDirectoryDone; after the walk OnSearchDone.
// Files and sub-folders are gathered before any is reported, so no listing is open while a
// handler runs, and memory is bounded by the lists of the folders on the current path.
//
// Masks use fnmatch wildcards (`*`, `?`, `[...]`) without regard to letter case. Masks are
// held sorted and free of duplicates regardless of case. Hidden means a name beginning with a
// dot. Only regular files (after following links) are files; a link to a folder is never
// entered or reported, so a tree with a link cycle still ends.
//
// Ordering is case-insensitive on the full path; two names that differ only in letter case
// (possible on Linux) are both kept, ordered by their bytes, so nothing is silently dropped.
// FileSize() is 64-bit: recordings of 2 GiB and more keep their true size.
//
// A folder that does not exist or cannot be listed yields no files and no sub-folders but its
// OnDirectoryFound and OnDirectoryDone still come. An exception from a handler ends the search
// at once and reaches the caller of Execute(); OnSearchDone is not raised and
// SearchInProgress() is false again, so later mask changes take effect.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/StringList.hpp"

namespace pellmark::scan {

class TTreeScanner {
 public:
  using TNotifyEvent = std::function<void(TTreeScanner& sender)>;

  TTreeScanner();

  const TNotifyEvent& OnFileFound() const { return on_file_found_; }
  void SetOnFileFound(TNotifyEvent handler) { on_file_found_ = std::move(handler); }
  const TNotifyEvent& OnDirectoryFound() const { return on_directory_found_; }
  void SetOnDirectoryFound(TNotifyEvent handler) { on_directory_found_ = std::move(handler); }
  const TNotifyEvent& OnDirectoryDone() const { return on_directory_done_; }
  void SetOnDirectoryDone(TNotifyEvent handler) { on_directory_done_ = std::move(handler); }
  const TNotifyEvent& OnSearchDone() const { return on_search_done_; }
  void SetOnSearchDone(TNotifyEvent handler) { on_search_done_ = std::move(handler); }

  // Run once at the start of every folder so the user interface stays alive during a long
  // walk (the owner's "process pending events"); unset means nothing runs.
  void SetProcessMessages(std::function<void()> pump) { process_messages_ = std::move(pump); }

  // Full path of the file or folder being reported (folders end with '/').
  const std::string& FileFound() const { return file_found_; }
  // Size in bytes of the file being reported; 0 while a folder is reported.
  int64_t FileSize() const { return file_size_; }
  bool SearchInProgress() const { return search_in_progress_; }

  // Empty means the current directory; Execute() stores the normalised form (ending in '/').
  const std::string& InitialDirectory() const { return initial_directory_; }
  void SetInitialDirectory(std::string directory) { initial_directory_ = std::move(directory); }

  // The first mask in sorted order, or empty. Writes are ignored while a search runs.
  std::string FileMask() const;
  void SetFileMask(std::string mask);
  std::string FileMaskCommaText() const;
  void SetFileMaskCommaText(std::string_view text);

  bool Recursive() const { return recursive_; }
  void SetRecursive(bool recursive) { recursive_ = recursive; }
  bool FindHiddenFiles() const { return find_hidden_files_; }
  void SetFindHiddenFiles(bool find) { find_hidden_files_ = find; }
  bool FindHiddenFolders() const { return find_hidden_folders_; }
  void SetFindHiddenFolders(bool find) { find_hidden_folders_ = find; }

  void Execute();

 private:
  void ScanDirectory(const std::string& directory);
  void Raise(const TNotifyEvent& event);

  TNotifyEvent on_file_found_;
  TNotifyEvent on_directory_found_;
  TNotifyEvent on_directory_done_;
  TNotifyEvent on_search_done_;
  std::function<void()> process_messages_;
  std::string file_found_;
  int64_t file_size_ = 0;
  std::string initial_directory_;
  core::StringList masks_;
  bool search_in_progress_ = false;
  bool recursive_ = true;
  bool find_hidden_files_ = false;
  bool find_hidden_folders_ = false;
};

}  // namespace pellmark::scan
