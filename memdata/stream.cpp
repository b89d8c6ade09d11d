#include "memdata/stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "memdata/errors.h"

namespace memdata {

std::size_t TMemoryStream::Read(void* buffer, std::size_t n) {
  std::size_t avail = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
  n = std::min(n, avail);
  if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t n) {
  if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
  if (n) std::memcpy(bytes_.data() + pos_, buffer, n);
  pos_ += n;
}

std::size_t TReadOnlyMemoryStream::Read(void* buffer, std::size_t n) {
  std::size_t avail = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
  n = std::min(n, avail);
  if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TReadOnlyMemoryStream::Write(const void*, std::size_t) { throw Exception("Stream write error"); }

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      throw EFileError("Cannot read file \"" + path + "\". " + std::strerror(e));
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

TPendingFile::TPendingFile(std::string path, const void* data, std::size_t size) : path_(std::move(path)) {
  std::string dir = ".";
  auto slash = path_.rfind('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : path_.substr(0, slash);
  std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string tmpl = dir + "/." + base + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw EFileError("Cannot create file \"" + path_ + "\". " + std::strerror(errno));
  tempPath_ = name.data();
  auto fail = [&](const char* what) {
    int e = errno;
    ::close(fd);
    Discard();
    throw EFileError(std::string(what) + " \"" + path_ + "\". " + std::strerror(e));
  };
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write file");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp makes the file private; a table file is an ordinary document.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  if (::fsync(fd) != 0) fail("Cannot write file");
  if (::close(fd) != 0) {
    int e = errno;
    Discard();
    throw EFileError("Cannot write file \"" + path_ + "\". " + std::strerror(e));
  }
}

TPendingFile::~TPendingFile() { Discard(); }

void TPendingFile::Discard() noexcept {
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

void TPendingFile::Commit() {
  if (tempPath_.empty()) return;
  if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    int e = errno;
    Discard();
    throw EFileError("Cannot create file \"" + path_ + "\". " + std::strerror(e));
  }
  tempPath_.clear();
}

void WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  TPendingFile(path, data, size).Commit();
}

} // namespace memdata
