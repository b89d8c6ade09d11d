/*
 * Buffers sequential little-endian output and passes it in whole chunks to a destination that each
 * subclass supplies: a growing byte vector, or a target file written under a temporary name and
 * renamed into place. Write fills the shared buffer. When a piece does not fit, the buffered bytes
 * go to WriteThrough first, and the piece then either goes straight through or starts a fresh
 * buffer. FFlushed and FUsed together always give Position. TFileStreamEx must be committed, which
 * flushes before the rename, for its file to take the target's place.
 */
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
  // The count moves from FUsed to FFlushed, so Position is the same before and after a flush; an
  // empty buffer returns early, so WriteThrough never gets a zero-length call from here.
  FFlushed += FUsed;
  FUsed = 0;
}

void TcxWriteStream::WriteLarge(const void* AData, std::size_t ASize) {
  Flush();
  // A piece at least as large as the whole buffer bypasses it. With a 4096-byte buffer, 5000 bytes
  // go straight through after the flush, while 3000 bytes that did not fit the remaining space
  // start a fresh buffer.
  if (ASize >= FBuffer.size()) {
    WriteThrough(static_cast<const std::uint8_t*>(AData), ASize);
    FFlushed += ASize;
  } else {
    std::memcpy(FBuffer.data(), AData, ASize);
    FUsed = ASize;
  }
}

void TcxWriteStream::WriteZeros(std::size_t ACount) {
  // Zeros go through Write in pieces of at most 512 bytes, so a count of 1300 becomes writes of
  // 512, 512 and 276 and is buffered like any other data.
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
  // Appending keeps consecutive flushes in order, so the vector holds the bytes exactly as written
  // once the buffer is flushed.
  FBytes.insert(FBytes.end(), AData, AData + ASize);
}

// ---------------------------------------------------------------------------------------

namespace {

constexpr std::size_t kFileBufferSize = 256 * 1024;

std::string ErrorText(int AError) { return std::string(std::strerror(AError)); }

bool Exists(const std::string& APath) {
  struct stat st;
  // lstat does not follow links, so the lock entry counts even when it is a link whose target is
  // gone.
  return ::lstat(APath.c_str(), &st) == 0;
}

}  // namespace

TcxTargetFile::TcxTargetFile(const std::string& AFileName) : FFileName(AFileName) {
  const std::string name = base::NameOf(AFileName);
  // A path whose name part is empty names no file and is reported as a folder.
  if (name.empty()) throw EFCreateError(AFileName, ErrorText(EISDIR));

  struct stat st;
  if (::stat(AFileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw EFCreateError(AFileName, ErrorText(EISDIR));
  // LibreOffice keeps this file beside a document it has open; replacing the document
  // under it would lose whatever the user does there next.
  if (Exists(base::FolderOf(AFileName) + ".~lock." + name + "#"))
    throw EFCreateError(AFileName, "The file is open in another program");

  // Open returns an error number, zero on success; strerror turns it into the reason text.
  if (const int error = FFile.Open(AFileName, ".orvant-XXXXXX.tmp")) throw EFCreateError(AFileName, ErrorText(error));
}

void TcxTargetFile::Write(const std::uint8_t* AData, std::size_t ASize) {
  if (!FFile.open()) throw EWriteError("The file is closed");
  if (const int error = FFile.WriteAll(AData, ASize)) throw EWriteError(ErrorText(error));
}

void TcxTargetFile::Commit() {
  if (!FFile.open()) throw EWriteError("The file is closed");
  bool renameFailed = false;
  // A failed rename means the target could not be replaced, so it reports as a create error; any
  // other failure is a write error.
  if (const int error = FFile.Commit(false, &renameFailed)) {
    if (renameFailed) throw EFCreateError(FFileName, ErrorText(error));
    throw EWriteError(ErrorText(error));
  }
}

// ---------------------------------------------------------------------------------------

TFileStreamEx::TFileStreamEx(const std::string& AFileName) : TcxWriteStream(kFileBufferSize), FTarget(AFileName) {}

TFileStreamEx::~TFileStreamEx() = default;

void TFileStreamEx::WriteThrough(const std::uint8_t* AData, std::size_t ASize) { FTarget.Write(AData, ASize); }

void TFileStreamEx::Commit() {
  // The flush must come first: bytes still in the buffer would otherwise be missing from the file
  // that is renamed into place.
  Flush();
  FTarget.Commit();
}

}  // namespace cx
