#include "base/replaced_file.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace {

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

} // namespace

std::string FolderOf(const std::string& path) {
  const auto at = path.find_last_of('/');
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string NameOf(const std::string& path) {
  const auto at = path.find_last_of('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

int ReplacedFile::Open(const std::string& target, const std::string& nameTemplate, int suffixLength) {
  Discard();
  std::string name = FolderOf(target) + nameTemplate;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // The name is known only once mkostemps has made the file; registering a name before
  // that could remove another program's file of the same name.
  const int fd = ::mkostemps(buffer.data(), suffixLength, O_CLOEXEC);
  if (fd < 0) return errno;
  temp_.assign(buffer.data());
  registration_ = TempFileRegistration(temp_);
  fd_ = fd;
  target_ = target;
  // mkostemps makes the file private; the finished document gets the usual permissions.
  ::fchmod(fd_, static_cast<mode_t>(0666) & ~CurrentUmask());
  return 0;
}

int ReplacedFile::WriteAll(const void* data, std::size_t size) {
  if (fd_ < 0) return EBADF;
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int ReplacedFile::Commit(bool sync, bool* renameFailed) {
  if (renameFailed) *renameFailed = false;
  if (fd_ < 0) return EBADF;
  int error = 0;
  if (sync && ::fsync(fd_) != 0) error = errno;
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = errno;
    if (renameFailed) *renameFailed = true;
  }
  if (error != 0) {
    Discard();
    return error;
  }
  registration_.Release();
  temp_.clear();
  return 0;
}

void ReplacedFile::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  registration_.Release();
}

} // namespace base
