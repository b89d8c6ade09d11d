#pragma once
// Byte streams the tables load from and save to.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/replaced_file.h"

namespace memdata {

class TStream {
public:
  virtual ~TStream() = default;
  // Reads up to n bytes; returns how many were read.
  virtual std::size_t Read(void* buffer, std::size_t n) = 0;
  // Writes all n bytes or throws.
  virtual void Write(const void* buffer, std::size_t n) = 0;
  virtual std::int64_t Position() const = 0;
  virtual void SetPosition(std::int64_t pos) = 0;
  virtual std::int64_t Size() const = 0;
  // The bytes of an in-memory stream, for readers that parse in place; nullptr otherwise.
  virtual const std::uint8_t* Memory() const { return nullptr; }
};

// A growable stream in memory.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t n) override;
  void Write(const void* buffer, std::size_t n) override;
  std::int64_t Position() const override { return static_cast<std::int64_t>(pos_); }
  void SetPosition(std::int64_t pos) override { pos_ = pos < 0 ? 0 : static_cast<std::size_t>(pos); }
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  const std::uint8_t* Memory() const override { return bytes_.data(); }
  void Clear() {
    bytes_.clear();
    pos_ = 0;
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// A read-only stream over bytes that someone else owns (the tables built into the program).
class TReadOnlyMemoryStream : public TStream {
public:
  explicit TReadOnlyMemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t n) override;
  void Write(const void*, std::size_t) override;
  std::int64_t Position() const override { return static_cast<std::int64_t>(pos_); }
  void SetPosition(std::int64_t pos) override { pos_ = pos < 0 ? 0 : static_cast<std::size_t>(pos); }
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  const std::uint8_t* Memory() const override { return bytes_.data(); }

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Whole-file helpers; both throw EFileError with the system's reason.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
// Writes a temporary file beside `path` and renames it over `path` only once every byte is on
// disk, so a failure never leaves a half-written file and never destroys the old one.
void WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

// The same in two steps, for a set of files that must appear together or not at all: every
// file of the set is written and synced under its temporary name first, and only then are
// they committed one after another. A pending file destroyed without Commit removes its
// temporary file; the target stays as it was.
class TPendingFile {
public:
  // Writes and syncs the temporary file; throws EFileError with the system's reason.
  TPendingFile(std::string path, const void* data, std::size_t size);
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  // Renames the temporary file over the target; throws EFileError when that fails.
  void Commit();
  const std::string& Path() const { return path_; }

private:
  std::string path_;
  base::ReplacedFile file_;  // removes the temporary file unless committed
};

} // namespace memdata
