#include "export/export_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cx {

EFCreateError::EFCreateError(const std::string& AFileName, const std::string& AReason)
    : EStreamError("Cannot create file \"" + AFileName + "\". " + AReason) {}

EWriteError::EWriteError(const std::string& AReason) : EStreamError("Stream write error. " + AReason) {}

// ---------------------------------------------------------------------------------------

TcxWriteStream::TcxWriteStream(std::size_t ABufferSize) : FBuffer(ABufferSize) {}

TcxWriteStream::~TcxWriteStream() = default;

void TcxWriteStream::Flush() {
  if (FUsed == 0) return;
  WriteThrough(FBuffer.data(), FUsed);
  FFlushed += FUsed;
  FUsed = 0;
}

void TcxWriteStream::WriteLarge(const void* AData, std::size_t ASize) {
  Flush();
  if (ASize >= FBuffer.size()) {
    WriteThrough(static_cast<const std::uint8_t*>(AData), ASize);
    FFlushed += ASize;
  } else {
    std::memcpy(FBuffer.data(), AData, ASize);
    FUsed = ASize;
  }
}

void TcxWriteStream::WriteZeros(std::size_t ACount) {
  static const std::uint8_t zeros[512] = {};
  while (ACount > 0) {
    const std::size_t n = std::min(ACount, sizeof(zeros));
    Write(zeros, n);
    ACount -= n;
  }
}

// ---------------------------------------------------------------------------------------

TcxMemoryStream::TcxMemoryStream() : TcxWriteStream(4096) {}

void TcxMemoryStream::WriteThrough(const std::uint8_t* AData, std::size_t ASize) {
  FBytes.insert(FBytes.end(), AData, AData + ASize);
}

// ---------------------------------------------------------------------------------------

namespace {

constexpr std::size_t kFileBufferSize = 256 * 1024;

std::string ErrorText(int AError) { return std::string(std::strerror(AError)); }

// The folder part of a path, with its trailing delimiter, or empty for a bare name.
std::string FolderOf(const std::string& APath) {
  const auto at = APath.find_last_of('/');
  return at == std::string::npos ? std::string() : APath.substr(0, at + 1);
}

std::string NameOf(const std::string& APath) {
  const auto at = APath.find_last_of('/');
  return at == std::string::npos ? APath : APath.substr(at + 1);
}

bool Exists(const std::string& APath) {
  struct stat st;
  return ::lstat(APath.c_str(), &st) == 0;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

TFileStreamEx::TFileStreamEx(const std::string& AFileName)
    : TcxWriteStream(kFileBufferSize), FFileName(AFileName) {
  const std::string folder = FolderOf(AFileName);
  const std::string name = NameOf(AFileName);
  if (name.empty()) throw EFCreateError(AFileName, ErrorText(EISDIR));

  struct stat st;
  if (::stat(AFileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw EFCreateError(AFileName, ErrorText(EISDIR));
  // LibreOffice keeps this file beside a document it has open; replacing the document
  // under it would lose whatever the user does there next.
  if (Exists(folder + ".~lock." + name + "#"))
    throw EFCreateError(AFileName, "The file is open in another program");

  std::string temp = folder + ".orvant-XXXXXX.tmp";
  const int fd = ::mkostemps(temp.data(), 4, O_CLOEXEC);
  if (fd < 0) throw EFCreateError(AFileName, ErrorText(errno));
  // mkostemps makes the file private; the finished workbook gets the usual permissions.
  ::fchmod(fd, static_cast<mode_t>(0666) & ~CurrentUmask());
  FHandle = fd;
  FTempName = std::move(temp);
}

TFileStreamEx::~TFileStreamEx() { Discard(); }

void TFileStreamEx::Discard() noexcept {
  if (FHandle >= 0) {
    ::close(FHandle);
    FHandle = -1;
  }
  if (!FTempName.empty()) {
    ::unlink(FTempName.c_str());
    FTempName.clear();
  }
}

void TFileStreamEx::WriteThrough(const std::uint8_t* AData, std::size_t ASize) {
  if (FHandle < 0) throw EWriteError("The file is closed");
  while (ASize > 0) {
    const ssize_t n = ::write(FHandle, AData, ASize);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError(ErrorText(errno));
    }
    if (n == 0) throw EWriteError(ErrorText(EIO));
    AData += n;
    ASize -= static_cast<std::size_t>(n);
  }
}

void TFileStreamEx::Commit() {
  try {
    Flush();
    const int fd = FHandle;
    FHandle = -1;
    if (::close(fd) != 0) throw EWriteError(ErrorText(errno));
    if (::rename(FTempName.c_str(), FFileName.c_str()) != 0) throw EFCreateError(FFileName, ErrorText(errno));
    FTempName.clear();
  } catch (...) {
    Discard();
    throw;
  }
}

}  // namespace cx
