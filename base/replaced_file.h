#pragma once
// A file written whole or not at all: the bytes go to a temporary file in the target's
// folder, which is renamed over the target once complete. An existing target stays as it
// was until that moment; a write that fails, a program that throws and a program that is
// interrupted (see temp_files.h) leave no temporary file behind.

#include <string>

#include "base/temp_files.h"

namespace base {

class ReplacedFile {
public:
  ReplacedFile() = default;
  // Removes the temporary file unless Commit put it in place.
  ~ReplacedFile() { Discard(); }
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Creates the temporary file beside `target`, named after `nameTemplate` (a name without
  // a folder in which "XXXXXX" stands for a random part), with the permissions of a new
  // document. Returns 0, or the errno of the failure.
  int Open(const std::string& target, const std::string& nameTemplate);

  int handle() const { return fd_; }
  const std::string& target() const { return target_; }
  const std::string& tempName() const { return temp_; }
  bool open() const { return fd_ >= 0; }

  // Writes everything; returns 0 or the errno of the failure.
  int WriteAll(const void* data, std::size_t size);

  // Closes the file (after fsync when `sync`) and renames it over the target. Returns 0, or
  // the errno of the failure, after which the temporary file is gone; `renameFailed` (when
  // given) tells whether the bytes were written and only the rename failed.
  int Commit(bool sync, bool* renameFailed = nullptr);

  // Closes and removes the temporary file.
  void Discard() noexcept;

private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  TempFileRegistration registration_;
};

// The folder part of a path with its trailing "/", or "" for a bare name.
std::string FolderOf(const std::string& path);
// The name part of a path: everything after the last "/".
std::string NameOf(const std::string& path);

} // namespace base
