/*
 * Writes a file whole through a temporary beside the target. Open picks a random name from the
 * template, registers it, then creates it exclusively; WriteAll appends to it, and Commit closes
 * and renames it over the target. Discard, called on failure, reopening and destruction, closes
 * and unlinks it. Calls go Open, any number of WriteAll, then Commit or Discard.
 */
#include "base/replaced_file.h"

#include <cerrno>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace {

// A name nobody else will pick: twelve characters of 62, from the system's random source.
std::string RandomPart() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  // sizeof counts the terminating NUL, so the range 0..61 covers exactly the 62 letters and
  // digits.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string part(12, ' ');
  for (char& c : part) c = kAlphabet[pick(random)];
  return part;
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

int ReplacedFile::Open(const std::string& target, const std::string& nameTemplate) {
  // Discarding first means reopening never leaves an earlier temporary file behind.
  Discard();
  const auto at = nameTemplate.rfind("XXXXXX");
  if (at == std::string::npos) return EINVAL;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = FolderOf(target) + nameTemplate;
    // The template follows the folder, so the offset shifts by its length: folder "d/", template
    // "x.XXXXXX" gives at=2 and replaces from 4.
    name.replace(FolderOf(target).size() + at, 6, RandomPart());
    // Registered before the file exists, so that an interrupt at any moment after its
    // creation removes it; one before finds nothing to remove. The random name makes the
    // file about to be created ours alone.
    registration_ = TempFileRegistration(name);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = std::move(name);
      target_ = target;
      return 0;
    }
    const int error = errno;
    registration_.Release();
    // Only a name collision is retried; any other error returns at once, and after 100 collisions
    // EEXIST is returned.
    if (error != EEXIST) return error;
  }
  return EEXIST;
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
    // A write of nothing would otherwise loop forever.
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
  // fd_ is cleared before close so a later Discard never closes the descriptor again.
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
  // The temporary name is now the target, so clearing it keeps Discard from unlinking the target.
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
