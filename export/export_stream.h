#pragma once
// Output streams of the providers: a buffered sequential writer, an in-memory one, and the
// file stream that only replaces its target once the whole file is written.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/replaced_file.h"

namespace cx {

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The target file cannot be created: "Cannot create file "<name>". <reason>".
class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& AFileName, const std::string& AReason);
};

class EWriteError : public EStreamError {
 public:
  explicit EWriteError(const std::string& AReason);
};

// Sequential output through a buffer of its own; the destination receives whole buffers.
class TcxWriteStream {
 public:
  TcxWriteStream(const TcxWriteStream&) = delete;
  TcxWriteStream& operator=(const TcxWriteStream&) = delete;
  virtual ~TcxWriteStream();

  void Write(const void* AData, std::size_t ASize) {
    if (ASize == 0) return;
    if (ASize <= FBuffer.size() - FUsed) {
      std::memcpy(FBuffer.data() + FUsed, AData, ASize);
      FUsed += ASize;
    } else {
      WriteLarge(AData, ASize);
    }
  }
  void WriteByte(std::uint8_t AValue) { Write(&AValue, 1); }
  void WriteWord(std::uint16_t AValue) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(AValue), static_cast<std::uint8_t>(AValue >> 8)};
    Write(b, 2);
  }
  void WriteDWord(std::uint32_t AValue) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(AValue), static_cast<std::uint8_t>(AValue >> 8),
                               static_cast<std::uint8_t>(AValue >> 16), static_cast<std::uint8_t>(AValue >> 24)};
    Write(b, 4);
  }
  void WriteZeros(std::size_t ACount);

  // Bytes written so far, buffered ones included.
  std::uint64_t Position() const { return FFlushed + FUsed; }
  void Flush();

 protected:
  explicit TcxWriteStream(std::size_t ABufferSize);
  virtual void WriteThrough(const std::uint8_t* AData, std::size_t ASize) = 0;

 private:
  void WriteLarge(const void* AData, std::size_t ASize);

  std::vector<std::uint8_t> FBuffer;
  std::size_t FUsed = 0;
  std::uint64_t FFlushed = 0;
};

class TcxMemoryStream : public TcxWriteStream {
 public:
  TcxMemoryStream();
  // Everything written, after a Flush.
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

 protected:
  void WriteThrough(const std::uint8_t* AData, std::size_t ASize) override;

 private:
  std::vector<std::uint8_t> FBytes;
};

// The target file of a provider. The file is written under a temporary name in the
// target's folder and renamed over the target by Commit, so an export that fails leaves a
// file that was there before untouched and no partial file behind.
class TcxTargetFile {
 public:
  // Fails with EFCreateError, before anything is written, when the target cannot be
  // replaced: its folder does not take new files, it is a folder itself, or a spreadsheet
  // program holds it open (its lock file ".~lock.<name>#" lies beside it).
  explicit TcxTargetFile(const std::string& AFileName);

  // Closes the file and puts it in the target's place. On failure the temporary file is
  // removed and the error passes on.
  void Commit();

  const std::string& FileName() const { return FFileName; }
  // The file being written; empty once committed or discarded.
  const std::string& TempFileName() const { return FFile.tempName(); }
  void Write(const std::uint8_t* AData, std::size_t ASize);

 private:
  std::string FFileName;
  base::ReplacedFile FFile;
};

// The output stream of a provider that writes its file itself.
class TFileStreamEx : public TcxWriteStream {
 public:
  // Fails as TcxTargetFile does.
  explicit TFileStreamEx(const std::string& AFileName);
  // Removes the temporary file unless Commit succeeded.
  ~TFileStreamEx() override;

  // Writes out the buffer, closes the file and puts it in the target's place. On failure
  // the temporary file is removed and the error passes on.
  void Commit();

  const std::string& FileName() const { return FTarget.FileName(); }
  const std::string& TempFileName() const { return FTarget.TempFileName(); }

 protected:
  void WriteThrough(const std::uint8_t* AData, std::size_t ASize) override;

 private:
  TcxTargetFile FTarget;
};

}  // namespace cx
