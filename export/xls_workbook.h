#pragma once
// Building blocks of the .xls file: lists of BIFF records, the shared string table and the
// compound document container around the workbook stream.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "export/export_stream.h"

namespace cx {

// A list of records of one type, each kept with the hash of its data so that equal records
// are found quickly.
class TcxXLSRecordsList {
 public:
  explicit TcxXLSRecordsList(std::uint16_t ARecordID) : FID(ARecordID) {}

  // Appends a copy; returns its index.
  int AddData(const void* AData, int ADataSize);
  // Index of an equal record, or of the copy appended.
  int AddUniqueData(const void* AData, int ADataSize);
  void Clear() { FItems.clear(); }
  // Each record as type, data length, data.
  void SaveToStream(TcxWriteStream& AStream) const;

  std::span<const std::uint8_t> GetItem(int AIndex) const;
  int GetItemSize(int AIndex) const { return static_cast<int>(GetItem(AIndex).size()); }
  int Count() const { return static_cast<int>(FItems.size()); }
  std::uint16_t RecordID() const { return FID; }
  // Sum of 4 + data length over the records: their size in the stream.
  std::uint64_t FullSize() const { return FFullSize; }

 private:
  struct Item {
    std::uint32_t Hash;
    std::vector<std::uint8_t> Data;
  };
  std::uint16_t FID;
  std::vector<Item> FItems;
  std::uint64_t FFullSize = 0;
};

// The SST record with its CONTINUE records, built as finished records while strings are
// added, and the EXTSST index made when the table is saved.
class TcxXLSSharedStringTable {
 public:
  static constexpr int MaxStringLength = 4096;

  // Appends the string (cut to 4,096 characters; equal strings are not looked up) and
  // returns its index.
  int Add(std::u16string_view AString);
  void Clear();
  // The SST, CONTINUE and EXTSST records, or nothing without strings. APosition is the
  // offset in the workbook stream at which the SST record begins.
  void SaveToStream(TcxWriteStream& AStream, std::uint64_t APosition) const;
  // Bytes SaveToStream writes, headers included.
  std::uint64_t PackedSize() const;
  int TotalStringCount() const { return FTotalCount; }
  int UniqueStringCount() const { return static_cast<int>(FStringsInfo.size()); }

 private:
  static constexpr int MaxBlockData = 8192;

  struct TSSTBlock {
    int StringCount = 0;    // strings that begin in this block
    int StringOffset = -1;  // data offset of the first of them
    std::uint16_t RecType = 0;
    std::vector<std::uint8_t> Data;
  };
  struct TSSSTStringInfo {
    std::uint16_t HashCode;  // low 16 bits of the string's hash
    int StrSize;             // bytes of its characters
    int Block;               // block where it begins
    int Offset;              // data offset of its character count there
  };

  TSSTBlock& StartBlock(std::uint16_t ARecType);
  // Strings per EXTSST bucket and the number of buckets.
  void ExtSSTLayout(int& AStringsPerBucket, int& ABuckets) const;

  std::vector<TSSTBlock> FSST;
  std::vector<TSSSTStringInfo> FStringsInfo;
  int FTotalCount = 0;
};

// Writes the leading part of a compound document ([MS-CFB] version 3, 512-byte sectors)
// that holds one stream named "Workbook" of a known size; the stream's bytes follow at once.
class TcxXLSWorkBookWriter {
 public:
  static constexpr std::uint32_t FreeSect = 0xFFFFFFFF;
  static constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
  static constexpr std::uint32_t FATSect = 0xFFFFFFFD;
  static constexpr std::uint32_t DIFSect = 0xFFFFFFFC;
  static constexpr std::uint32_t MiniStreamCutoff = 4096;
  // The largest stream a version 3 compound document can hold.
  static constexpr std::uint64_t MaxStreamSize = 0x80000000ull;

  // Fails with "Error write XLS file" for a size of 0, a size beyond the format, or no stream.
  void CreateOLEStream(std::uint64_t ADataSize, TcxWriteStream* ADstStream);

  // The layout chosen for the last size: FAT sectors, DIFAT sectors, sectors of the stream,
  // and the bytes written before the stream.
  bool IsSmallFile() const { return FIsSmallFile; }
  std::uint32_t FATSectorCount() const { return FFATCount; }
  std::uint32_t DIFATSectorCount() const { return FDIFATCount; }
  std::uint32_t SectCount() const { return FSectCount; }
  std::uint64_t LeadingSize() const { return FBuffer.size(); }

 private:
  void PlanLargeFile();
  void BuildHeader();
  void BuildDirectory(std::uint8_t* ASector) const;
  std::uint8_t* Sector(std::uint32_t AIndex) { return FBuffer.data() + 512 + 512 * std::size_t{AIndex}; }

  std::vector<std::uint8_t> FBuffer;
  bool FIsSmallFile = false;
  std::uint32_t FSectCount = 0;
  std::uint32_t FStreamSize = 0;
  std::uint32_t FFATCount = 0;
  std::uint32_t FDIFATCount = 0;
  std::vector<std::uint32_t> FFATSectors;    // sector numbers of the FAT, in order
  std::vector<std::uint32_t> FDIFATSectors;  // sector numbers of the DIFAT, in order
};

// Little-endian stores into a byte buffer.
inline void cxPutWord(std::uint8_t* AAt, std::uint16_t AValue) {
  AAt[0] = static_cast<std::uint8_t>(AValue);
  AAt[1] = static_cast<std::uint8_t>(AValue >> 8);
}
inline void cxPutDWord(std::uint8_t* AAt, std::uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AAt[i] = static_cast<std::uint8_t>(AValue >> (8 * i));
}

}  // namespace cx
