#include "base/runtime_dir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace {

// A folder of this user that no one else can enter, made so when we made it.
bool Private(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

} // namespace

void EnsureRuntimeDir() {
  const char* current = std::getenv("XDG_RUNTIME_DIR");
  if (current && *current) return;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string path = base + "/orvant-runtime-" + std::to_string(::geteuid());
  if (::mkdir(path.c_str(), 0700) != 0 && (errno != EEXIST || !Private(path))) {
    // Someone else's, or not a folder: a fresh one of our own.
    std::string pattern = path + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return;  // Qt finds a place itself, and says so
    path.assign(buffer.data());
  }
  ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}

} // namespace base
