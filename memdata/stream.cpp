/*
 * Implements the in-memory streams and the file helpers declared in the header. The memory streams
 * copy bytes between a caller's buffer and their own byte range at a cursor. ReadWholeFile reads a
 * descriptor in chunks until end of file. The writers go through base::ReplacedFile, which holds a
 * temporary file beside the target and renames it over the target on Commit.
 */
#include "memdata/stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/replaced_file.h"
#include "base/strings.h"
#include "memdata/errors.h"

namespace memdata {

// A position at or past the end reads 0 bytes and leaves the position where it is.
std::size_t TMemoryStream::Read(void* buffer, std::size_t n) {
  std::size_t avail = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
  n = std::min(n, avail);
  if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t n) {
  // Writing beyond the end grows the vector, zero-filling any gap between the old end and the
  // position.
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

// Reads in 64 KiB chunks until read returns 0, retrying on EINTR.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may change errno before the message is built.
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

void WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  base::ReplacedFile file;
  if (const int e = file.Open(path, base::Cat(".", base::NameOf(path), ".XXXXXX")))
    throw EFileError("Cannot create file \"" + path + "\". " + std::strerror(e));
  if (const int e = file.WriteAll(data, size))
    throw EFileError("Cannot write file \"" + path + "\". " + std::strerror(e));
  bool renameFailed = false;
  // renameFailed picks the message: a failed rename is reported as not creating the file, anything
  // else as not writing it.
  if (const int e = file.Commit(true, &renameFailed))
    throw EFileError(std::string(renameFailed ? "Cannot create file" : "Cannot write file") + " \"" + path + "\". " +
                     std::strerror(e));
}

TPendingFile::TPendingFile(std::string path, const void* data, std::size_t size) : path_(std::move(path)) {
  if (const int e = file_.Open(path_, base::Cat(".", base::NameOf(path_), ".XXXXXX")))
    throw EFileError("Cannot create file \"" + path_ + "\". " + std::strerror(e));
  int e = file_.WriteAll(data, size);
  // On disk now, so that Commit only has to rename.
  if (e == 0 && ::fsync(file_.handle()) != 0) e = errno;
  if (e != 0) {
    file_.Discard();
    throw EFileError("Cannot write file \"" + path_ + "\". " + std::strerror(e));
  }
}

void TPendingFile::Commit() {
  // Returns quietly when there is no open temporary file.
  if (!file_.open()) return;
  bool renameFailed = false;
  if (const int e = file_.Commit(false, &renameFailed))
    throw EFileError(std::string(renameFailed ? "Cannot create file" : "Cannot write file") + " \"" + path_ + "\". " +
                     std::strerror(e));
}

} // namespace memdata
