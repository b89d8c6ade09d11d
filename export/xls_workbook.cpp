/*
 * Builds the byte-level parts of the .xls file: lists of same-type BIFF records, the shared string
 * table split over SST and CONTINUE records with its EXTSST index, and the compound document
 * container around the workbook stream. A records list keeps raw record bodies and writes each
 * with its type and length. The string table builds its records as strings are added, and it fills
 * in the counts and EXTSST positions only when saved at a given stream position. The container
 * writer plans the FAT, DIFAT, directory and mini FAT for a stream of a given size and writes only
 * that leading part, so the stream's own bytes must follow it directly in the same destination.
 */
#include "export/xls_workbook.h"

#include <algorithm>
#include <cstring>

#include "export/export_framework.h"

namespace cx {

// ---------------------------------------------------------------------------------------
// Record lists

int TcxXLSRecordsList::AddData(const void* AData, int ADataSize) {
  const auto* p = static_cast<const std::uint8_t*>(AData);
  // The hash is stored beside the bytes so that AddUniqueData can pass over most unequal items
  // without comparing their contents.
  FItems.push_back(Item{cxGetHashCode(p, static_cast<std::size_t>(ADataSize)), {p, p + ADataSize}});
  // Each record also costs its 4-byte type and length header, so FFullSize equals what
  // SaveToStream writes; a 10-byte body adds 14.
  FFullSize += 4 + static_cast<std::uint64_t>(ADataSize);
  return Count() - 1;
}

// Linear search. An equal body already listed gives back its index instead of adding a second
// copy. Equality needs the same hash, the same size and the same bytes.
int TcxXLSRecordsList::AddUniqueData(const void* AData, int ADataSize) {
  const auto size = static_cast<std::size_t>(ADataSize);
  const std::uint32_t hash = cxGetHashCode(AData, size);
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const Item& item = FItems[i];
    if (item.Hash == hash && item.Data.size() == size && std::memcmp(item.Data.data(), AData, size) == 0)
      return static_cast<int>(i);
  }
  return AddData(AData, ADataSize);
}

void TcxXLSRecordsList::SaveToStream(TcxWriteStream& AStream) const {
  for (const Item& item : FItems) {
    AStream.WriteWord(FID);
    AStream.WriteWord(static_cast<std::uint16_t>(item.Data.size()));
    AStream.Write(item.Data.data(), item.Data.size());
  }
}

std::span<const std::uint8_t> TcxXLSRecordsList::GetItem(int AIndex) const {
  // An index outside 0 to Count() - 1 throws EListError.
  if (AIndex < 0 || AIndex >= Count()) throw EListError(AIndex);
  return FItems[static_cast<std::size_t>(AIndex)].Data;
}

// ---------------------------------------------------------------------------------------
// Shared string table

namespace {
constexpr std::uint16_t kSST = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kExtSST = 0x00FF;

// Writes each UTF-16 unit low byte first.
void AppendUtf16(std::vector<std::uint8_t>& AData, const char16_t* AChars, std::size_t ACount) {
  for (std::size_t i = 0; i < ACount; ++i) {
    AData.push_back(static_cast<std::uint8_t>(AChars[i]));
    AData.push_back(static_cast<std::uint8_t>(AChars[i] >> 8));
  }
}
}  // namespace

// Each block becomes one record on save: the first is the SST and later ones are CONTINUE. The
// returned reference into FSST is valid only until the next block is appended.
TcxXLSSharedStringTable::TSSTBlock& TcxXLSSharedStringTable::StartBlock(std::uint16_t ARecType) {
  TSSTBlock& block = FSST.emplace_back();
  block.RecType = ARecType;
  block.Data.reserve(MaxBlockData);
  // The SST's data begins with the total and unique counts, filled in when saved.
  if (ARecType == kSST) block.Data.resize(8);
  return block;
}

int TcxXLSSharedStringTable::Add(std::u16string_view AString) {
  // Longer strings are cut to MaxStringLength characters before anything is counted or written.
  if (AString.size() > MaxStringLength) AString = AString.substr(0, MaxStringLength);
  const int bytes = 2 * static_cast<int>(AString.size());

  if (FSST.empty()) StartBlock(kSST);
  // When fewer than 4 bytes are free, a new CONTINUE block is opened. Otherwise room below is at
  // least 1, so the 3-byte header always fits.
  if (FSST.back().Data.size() > MaxBlockData - 4) StartBlock(kContinue);
  TSSTBlock* block = &FSST.back();

  // The character count and option byte must stay in the record where the string begins;
  // only the characters may run on into CONTINUE records.
  const int room = MaxBlockData - 3 - static_cast<int>(block->Data.size());
  // Example: with room 7 and a 5-character string (10 bytes), first is 6, so three characters go
  // here and two go into one CONTINUE. Room 1 gives first 0, which leaves only the header here.
  const int first = bytes <= room ? bytes : (room & ~1);
  const int offset = static_cast<int>(block->Data.size());
  // StringOffset marks the first string that begins in this block. A CONTINUE that holds only a
  // string's tail keeps StringCount 0.
  if (block->StringCount == 0) block->StringOffset = offset;
  // For each string this keeps a 16-bit hash, its byte length, the block where it starts and its
  // offset in that block's data. The SST block's offsets include its 8 count bytes.
  FStringsInfo.push_back(TSSSTStringInfo{
      static_cast<std::uint16_t>(cxGetHashCode(AString.data(), AString.size() * 2) & 0xFFFF), bytes,
      static_cast<int>(FSST.size()) - 1, offset});
  ++block->StringCount;

  // Character count, low byte first, then the option byte.
  block->Data.push_back(static_cast<std::uint8_t>(AString.size()));
  block->Data.push_back(static_cast<std::uint8_t>(AString.size() >> 8));
  block->Data.push_back(1);  // UTF-16
  AppendUtf16(block->Data, AString.data(), static_cast<std::size_t>(first / 2));

  // Each CONTINUE repeats the option byte. Pieces stay an even number of bytes so that no
  // character is split between two records.
  int done = first;
  while (done < bytes) {
    block = &StartBlock(kContinue);
    block->Data.push_back(1);
    // The option byte takes one byte of each CONTINUE, leaving MaxBlockData - 1 for characters,
    // rounded down to an even number.
    const int piece = std::min(bytes - done, (MaxBlockData - 1) & ~1);
    AppendUtf16(block->Data, AString.data() + done / 2, static_cast<std::size_t>(piece / 2));
    done += piece;
  }

  // No equal string is looked up first, so every call adds a new entry and raises the total by
  // one.
  ++FTotalCount;
  return UniqueStringCount() - 1;
}

void TcxXLSSharedStringTable::Clear() {
  FSST.clear();
  FStringsInfo.clear();
  FTotalCount = 0;
}

// Grows strings per bucket in steps of 8, and buckets up to 127, until all strings are covered. It
// then drops buckets that would start past the strings. Example: for 20 strings, 8 per bucket is
// too few, and 16 per bucket in 2 buckets covers 32, giving 16 and 2.
void TcxXLSSharedStringTable::ExtSSTLayout(int& AStringsPerBucket, int& ABuckets) const {
  const int count = UniqueStringCount();
  int perBucket = 8;
  int buckets = 1;
  while (count > buckets * perBucket) {
    perBucket += 8;
    if (buckets < 127 && count > buckets * perBucket) ++buckets;
  }
  while (count < perBucket * (buckets - 1)) --buckets;
  AStringsPerBucket = perBucket;
  ABuckets = buckets;
}

std::uint64_t TcxXLSSharedStringTable::PackedSize() const {
  // An empty table writes neither SST nor EXTSST, so its size is 0, matching SaveToStream.
  if (FStringsInfo.empty()) return 0;
  std::uint64_t size = 0;
  for (const TSSTBlock& block : FSST) size += 4 + block.Data.size();
  int perBucket = 0;
  int buckets = 0;
  ExtSSTLayout(perBucket, buckets);
  // EXTSST takes a 4-byte header, a 2-byte strings-per-bucket word and 8 bytes per bucket.
  return size + 4 + 2 + 8 * static_cast<std::uint64_t>(buckets);
}

// APosition must be where the SST record will start in the workbook stream, because the EXTSST
// positions are counted from it.
void TcxXLSSharedStringTable::SaveToStream(TcxWriteStream& AStream, std::uint64_t APosition) const {
  if (FStringsInfo.empty()) return;
  std::vector<std::uint64_t> blockPositions;
  blockPositions.reserve(FSST.size());
  std::uint64_t position = APosition;
  for (std::size_t i = 0; i < FSST.size(); ++i) {
    const TSSTBlock& block = FSST[i];
    blockPositions.push_back(position);
    AStream.WriteWord(block.RecType);
    AStream.WriteWord(static_cast<std::uint16_t>(block.Data.size()));
    // The first 8 data bytes are StartBlock's placeholder. The counts are written in their place,
    // so the record length already includes them.
    if (i == 0) {
      AStream.WriteDWord(static_cast<std::uint32_t>(FTotalCount));
      AStream.WriteDWord(static_cast<std::uint32_t>(UniqueStringCount()));
      AStream.Write(block.Data.data() + 8, block.Data.size() - 8);
    } else {
      AStream.Write(block.Data.data(), block.Data.size());
    }
    position += 4 + block.Data.size();
  }

  int perBucket = 0;
  int buckets = 0;
  ExtSSTLayout(perBucket, buckets);
  AStream.WriteWord(kExtSST);
  AStream.WriteWord(static_cast<std::uint16_t>(2 + 8 * buckets));
  AStream.WriteWord(static_cast<std::uint16_t>(perBucket));
  for (int b = 0; b < buckets; ++b) {
    // Each bucket points at its first string: the block's record position, plus the 4 header
    // bytes, plus the string's offset in the data.
    const TSSSTStringInfo& info = FStringsInfo[static_cast<std::size_t>(b * perBucket)];
    AStream.WriteDWord(
        static_cast<std::uint32_t>(blockPositions[static_cast<std::size_t>(info.Block)] + 4 + info.Offset));
    // Two zero words complete each 8-byte bucket entry.
    AStream.WriteWord(0);
    AStream.WriteWord(0);
  }
}

// ---------------------------------------------------------------------------------------
// Compound document container

namespace {
constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kEntriesPerSector = kSectorSize / 4;
constexpr std::uint32_t kHeaderDIFATEntries = 109;
// The first DIFAT sector of a large file; PlanLargeFile places later ones every 128 sectors after
// it.
constexpr std::uint32_t kFirstDIFATSector = 111;

// Rounds up; the result is narrowed to 32 bits, the width of sector numbers.
std::uint32_t CeilDiv(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

// Fills one 128-byte directory entry and relies on the sector being zeroed for the name's
// terminator. The length at offset 64 counts bytes including that terminator, e.g. 2 * (8 + 1) =
// 18 for "Workbook".
void PutDirEntry(std::uint8_t* AEntry, std::u16string_view AName, std::uint8_t AType, std::uint8_t AColor,
                 std::uint32_t AChild, std::uint32_t AStart, std::uint32_t ASize) {
  for (std::size_t i = 0; i < AName.size(); ++i) cxPutWord(AEntry + 2 * i, AName[i]);
  cxPutWord(AEntry + 64, static_cast<std::uint16_t>(2 * (AName.size() + 1)));
  AEntry[66] = AType;
  AEntry[67] = AColor;
  cxPutDWord(AEntry + 68, TcxXLSWorkBookWriter::FreeSect);  // left sibling
  cxPutDWord(AEntry + 72, TcxXLSWorkBookWriter::FreeSect);  // right sibling
  cxPutDWord(AEntry + 76, AChild);
  cxPutDWord(AEntry + 116, AStart);
  cxPutDWord(AEntry + 120, ASize);
}
}  // namespace

void TcxXLSWorkBookWriter::PlanLargeFile() {
  // One FAT entry for every sector: the FAT's own, the DIFAT's, the directory and the
  // stream's. The first guess leaves room for two more than the directory, which is enough
  // up to two DIFAT sectors; larger files get further FAT sectors until everything fits.
  std::uint32_t fat = CeilDiv(std::uint64_t{FSectCount} + 3, kEntriesPerSector - 1);
  std::uint32_t difat = 0;
  for (;;) {
    difat = fat > kHeaderDIFATEntries ? CeilDiv(fat - kHeaderDIFATEntries, kEntriesPerSector - 1) : 0;
    // Every sector needs a FAT entry, including the FAT sectors themselves: fat + difat + 1 +
    // FSectCount must fit in 128 * fat, and this test is that inequality with fat subtracted from
    // both sides.
    if (std::uint64_t{FSectCount} + difat + 1 <= std::uint64_t{kEntriesPerSector - 1} * fat) break;
    ++fat;
  }
  FFATCount = fat;
  FDIFATCount = difat;
  FFATSectors.clear();
  FDIFATSectors.clear();
  // Sector 0 is the first FAT sector and sector 1 the directory. Sectors 2 to fat + difat go to
  // the remaining FAT sectors and the DIFAT sectors.
  FFATSectors.push_back(0);
  for (std::uint32_t s = 2; s <= fat + difat; ++s) {
    // DIFAT sectors go at 111, 239, 367 and so on, while any remain to be placed.
    const bool isDIFAT = FDIFATSectors.size() < difat &&
                         s == kFirstDIFATSector + kEntriesPerSector * static_cast<std::uint32_t>(FDIFATSectors.size());
    (isDIFAT ? FDIFATSectors : FFATSectors).push_back(s);
  }
}

// Relies on FBuffer being zeroed, so every field not set here stays 0.
void TcxXLSWorkBookWriter::BuildHeader() {
  std::uint8_t* h = FBuffer.data();
  static const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(h, signature, 8);
  cxPutWord(h + 24, 0x003E);  // minor version
  cxPutWord(h + 26, 3);       // major version: 512-byte sectors
  cxPutWord(h + 28, 0xFFFE);  // byte order
  cxPutWord(h + 30, 9);       // sector shift
  cxPutWord(h + 32, 6);       // mini sector shift
  cxPutDWord(h + 40, 0);      // directory sectors: always 0 in version 3
  cxPutDWord(h + 44, FFATCount);
  cxPutDWord(h + 48, 1);  // first directory sector
  cxPutDWord(h + 52, 0);
  cxPutDWord(h + 56, MiniStreamCutoff);
  cxPutDWord(h + 60, FIsSmallFile ? 2 : EndOfChain);  // first mini FAT sector
  cxPutDWord(h + 64, FIsSmallFile ? 1 : 0);           // mini FAT sectors
  cxPutDWord(h + 68, FDIFATSectors.empty() ? EndOfChain : FDIFATSectors.front());
  cxPutDWord(h + 72, FDIFATCount);
  // The header holds the first 109 FAT sector numbers; any further ones are in DIFAT sectors.
  for (std::uint32_t i = 0; i < kHeaderDIFATEntries; ++i)
    cxPutDWord(h + 76 + 4 * i, i < FFATSectors.size() ? FFATSectors[i] : FreeSect);
}

// In a small file the root's stream is the mini stream, starting at sector 3, and the Workbook
// starts at mini sector 0. In a large file the root has no stream, and the Workbook starts right
// after the FAT, DIFAT and directory sectors.
void TcxXLSWorkBookWriter::BuildDirectory(std::uint8_t* ASector) const {
  if (FIsSmallFile) {
    PutDirEntry(ASector, u"Root Entry", 5, 0, 1, 3, FSectCount * kSectorSize);
    PutDirEntry(ASector + 128, u"Workbook", 2, 1, FreeSect, 0, FStreamSize);
  } else {
    PutDirEntry(ASector, u"Root Entry", 5, 0, 1, EndOfChain, 0);
    PutDirEntry(ASector + 128, u"Workbook", 2, 1, FreeSect, FFATCount + FDIFATCount + 1, FStreamSize);
  }
}

// A null destination, an empty stream or one above MaxStreamSize throws EcxExportData before any
// byte is written.
void TcxXLSWorkBookWriter::CreateOLEStream(std::uint64_t ADataSize, TcxWriteStream* ADstStream) {
  if (!ADstStream || ADataSize == 0 || ADataSize > MaxStreamSize)
    throw EcxExportData(cxGetResourceString(scxWorkbookWrite));
  FStreamSize = static_cast<std::uint32_t>(ADataSize);
  FSectCount = CeilDiv(ADataSize, kSectorSize);
  // Streams below the cutoff go into the root's mini stream of 64-byte mini sectors; larger ones
  // get 512-byte sectors.
  FIsSmallFile = ADataSize < MiniStreamCutoff;

  if (FIsSmallFile) {
    // Sector 0 the FAT, 1 the directory, 2 the mini FAT, then the mini stream.
    FFATCount = 1;
    FDIFATCount = 0;
    FFATSectors.assign(1, 0);
    FDIFATSectors.clear();
    // The header plus sectors 0 to 2. One FAT sector and one mini FAT sector hold 128 entries
    // each, which limits the mini stream to 125 sectors and to 128 mini sectors of 64 bytes.
    FBuffer.assign(512 + 3 * kSectorSize, 0);
    std::uint8_t* fat = Sector(0);
    std::fill_n(fat, kSectorSize, 0xFF);
    cxPutDWord(fat, FATSect);
    cxPutDWord(fat + 4, EndOfChain);
    cxPutDWord(fat + 8, EndOfChain);
    // Example: 2500 bytes need 5 sectors, chained 3 to 7, and ceil(2500 / 64) = 40 mini sectors,
    // chained 0 to 39.
    for (std::uint32_t i = 0; i < FSectCount; ++i)
      cxPutDWord(fat + 4 * (3 + i), i + 1 < FSectCount ? 3 + i + 1 : EndOfChain);
    std::uint8_t* miniFat = Sector(2);
    std::fill_n(miniFat, kSectorSize, 0xFF);
    const std::uint32_t miniSectors = CeilDiv(ADataSize, 64);
    for (std::uint32_t i = 0; i < miniSectors; ++i)
      cxPutDWord(miniFat + 4 * i, i + 1 < miniSectors ? i + 1 : EndOfChain);
  } else {
    PlanLargeFile();
    const std::uint32_t leading = FFATCount + FDIFATCount + 1;  // sectors before the stream
    FBuffer.assign(512 + std::size_t{leading} * kSectorSize, 0);

    // All FAT entries are built in one array, then copied sector by sector to wherever each FAT
    // sector was placed.
    std::vector<std::uint32_t> entries(std::size_t{FFATCount} * kEntriesPerSector, FreeSect);
    for (std::uint32_t s : FFATSectors) entries[s] = FATSect;
    for (std::uint32_t s : FDIFATSectors) entries[s] = DIFSect;
    // The directory is one sector, so its chain ends at once.
    entries[1] = EndOfChain;
    for (std::uint32_t i = 0; i < FSectCount; ++i) entries[leading + i] = i + 1 < FSectCount ? leading + i + 1 : EndOfChain;
    for (std::uint32_t f = 0; f < FFATCount; ++f) {
      std::uint8_t* sector = Sector(FFATSectors[f]);
      for (std::uint32_t j = 0; j < kEntriesPerSector; ++j) cxPutDWord(sector + 4 * j, entries[f * kEntriesPerSector + j]);
    }
    // Each DIFAT sector lists the next 127 FAT sectors and ends with the next DIFAT sector.
    for (std::uint32_t d = 0; d < FDIFATCount; ++d) {
      std::uint8_t* sector = Sector(FDIFATSectors[d]);
      for (std::uint32_t j = 0; j < kEntriesPerSector - 1; ++j) {
        const std::size_t k = kHeaderDIFATEntries + std::size_t{d} * (kEntriesPerSector - 1) + j;
        cxPutDWord(sector + 4 * j, k < FFATSectors.size() ? FFATSectors[k] : FreeSect);
      }
      // The last slot chains to the next DIFAT sector or ends the chain.
      cxPutDWord(sector + 4 * (kEntriesPerSector - 1), d + 1 < FDIFATCount ? FDIFATSectors[d + 1] : EndOfChain);
    }
  }
  // Comes after FBuffer.assign, which would otherwise wipe the header, and after the counts and
  // sector lists it reads are set.
  BuildHeader();
  BuildDirectory(Sector(1));
  // The stream's data must follow directly in ADstStream, because its first sector (3, or leading)
  // sits just past this buffer.
  ADstStream->Write(FBuffer.data(), FBuffer.size());
}

}  // namespace cx
