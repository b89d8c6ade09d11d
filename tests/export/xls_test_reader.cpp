/*
 * Reads an .xls file in two strict passes and throws FormatError at the first inconsistency.
 * Cfb::Parse checks the compound-document header and collects the FAT sector numbers from the
 * header and the DIFAT chain. It then loads the FAT, walks the directory chain and copies the
 * Workbook stream out through either the mini FAT or the FAT. Finally it checks that every sector
 * belongs to something. Workbook::Parse splits that stream into records and walks them once,
 * collecting global records, the SST strings and the worksheet cells, so it must be called on
 * cfb.workbook after Cfb::Parse.
 */
#include "xls_test_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace xlstest {

namespace {
// Reserved FAT values: chains stop at kEndOfChain, and each FAT or DIFAT sector carries kFatSect
// or kDifSect in its own FAT slot.
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;

// Turns a failed check into a FormatError carrying the message, so parsing stops at the first
// mismatch.
void Expect(bool ok, const std::string& what) {
  if (!ok) throw FormatError(what);
}
}  // namespace

// Little-endian read with no bounds check, so the caller must ensure two bytes exist; bytes 0x3E
// 0x00 give 0x003E.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The extra parentheses around the first iterator keep the line a variable definition rather than
// a function declaration.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError("cannot open " + path);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each byte becomes one char16_t code unit, with no decoding.
std::u16string U16Of(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// ---------------------------------------------------------------------------------------

Cfb Cfb::Parse(const Bytes& file) {
  Cfb cfb;
  Expect(file.size() >= 512, "shorter than a header");
  static const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  const std::uint8_t* h = file.data();
  Expect(std::memcmp(h, signature, 8) == 0, "signature");
  for (int i = 8; i < 24; ++i) Expect(h[i] == 0, "class id");
  Expect(U16(h + 24) == 0x003E && U16(h + 26) == 3, "version");
  // Shifts 9 and 6 mean 512-byte sectors and 64-byte mini sectors; the rest of the parser
  // hard-codes both sizes.
  Expect(U16(h + 28) == 0xFFFE && U16(h + 30) == 9 && U16(h + 32) == 6, "byte order or sector shifts");
  // Covers the reserved bytes and the directory sector count, which must be zero for 512-byte
  // sectors.
  for (int i = 34; i < 44; ++i) Expect(h[i] == 0, "reserved bytes / directory sector count");
  Expect(U32(h + 56) == 4096, "mini stream cutoff");
  cfb.fatSectorCount = U32(h + 44);
  const std::uint32_t firstDir = U32(h + 48);
  cfb.firstMiniFatSector = U32(h + 60);
  cfb.miniFatSectorCount = U32(h + 64);
  cfb.firstDifatSector = U32(h + 68);
  cfb.difatSectorCount = U32(h + 72);

  // Sectors present in the file; the last one may be cut short.
  const std::size_t sectorsInFile = (file.size() - 512 + 511) / 512;
  // The header fills the first 512 bytes, so sector 2 starts at byte 1536. A trailing partial
  // sector counts in sectorsInFile but fails the wholeness check, so only the direct stream reads
  // below may touch it.
  auto sector = [&](std::uint32_t s) -> const std::uint8_t* {
    Expect(s < sectorsInFile, "sector " + std::to_string(s) + " beyond the file");
    Expect(512 + 512 * std::size_t{s} + 512 <= file.size(), "sector " + std::to_string(s) + " is not whole");
    return file.data() + 512 + 512 * std::size_t{s};
  };

  // The header holds the first 109 FAT sector numbers at offset 76; slots past fatSectorCount must
  // be free.
  for (int i = 0; i < 109; ++i) {
    const std::uint32_t v = U32(h + 76 + 4 * i);
    if (static_cast<std::uint32_t>(i) < cfb.fatSectorCount) {
      cfb.fatSectors.push_back(v);
    } else {
      Expect(v == kFree, "unused header DIFAT entry not free");
    }
  }
  // Each DIFAT sector holds 127 more FAT sector numbers, and its last four bytes name the next
  // DIFAT sector.
  std::uint32_t difat = cfb.firstDifatSector;
  for (std::uint32_t d = 0; d < cfb.difatSectorCount; ++d) {
    const std::uint8_t* s = sector(difat);
    cfb.difatSectors.push_back(difat);
    for (int j = 0; j < 127; ++j) {
      const std::uint32_t v = U32(s + 4 * j);
      if (cfb.fatSectors.size() < cfb.fatSectorCount) {
        cfb.fatSectors.push_back(v);
      } else {
        Expect(v == kFree, "unused DIFAT entry not free");
      }
    }
    difat = U32(s + 4 * 127);
  }
  // With no DIFAT sectors the header's first DIFAT sector must already be end of chain.
  Expect(difat == kEndOfChain, "DIFAT chain end");
  Expect(cfb.fatSectors.size() == cfb.fatSectorCount, "FAT sectors listed");

  // Each FAT sector holds 128 entries, so the FAT covers 128 × fatSectorCount sectors.
  for (std::uint32_t s : cfb.fatSectors) {
    const std::uint8_t* p = sector(s);
    for (int j = 0; j < 128; ++j) cfb.fat.push_back(U32(p + 4 * j));
  }
  // fat.at throws std::out_of_range instead of FormatError when a listed sector lies outside the
  // FAT.
  for (std::uint32_t s : cfb.fatSectors) Expect(cfb.fat.at(s) == kFatSect, "FAT sector not marked");
  for (std::uint32_t s : cfb.difatSectors) Expect(cfb.fat.at(s) == kDifSect, "DIFAT sector not marked");
  // Counting the marks catches kFatSect or kDifSect entries on sectors that neither list names.
  std::size_t marked = 0;
  for (std::uint32_t v : cfb.fat) marked += (v == kFatSect || v == kDifSect);
  Expect(marked == cfb.fatSectors.size() + cfb.difatSectors.size(), "stray FAT or DIFAT marks");

  // Seeds the claimed-sector set so that no chain can reuse a FAT or DIFAT sector.
  std::set<std::uint32_t> used(cfb.fatSectors.begin(), cfb.fatSectors.end());
  used.insert(cfb.difatSectors.begin(), cfb.difatSectors.end());
  // Inserting each sector into used makes a loop or a cross-linked sector fail as "used twice", so
  // the walk always ends. A start of kEndOfChain gives an empty chain.
  auto chain = [&](std::uint32_t start) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t s = start; s != kEndOfChain;) {
      Expect(s < cfb.fat.size(), "chain leaves the FAT");
      Expect(used.insert(s).second, "sector " + std::to_string(s) + " used twice");
      out.push_back(s);
      s = cfb.fat[s];
    }
    return out;
  };

  const std::vector<std::uint32_t> dirChain = chain(firstDir);
  for (std::uint32_t s : dirChain) {
    const std::uint8_t* p = sector(s);
    // Each directory sector holds four 128-byte entries.
    for (int e = 0; e < 4; ++e) {
      const std::uint8_t* d = p + 128 * e;
      CfbEntry entry;
      // The length counts bytes including the terminating null, and the loop stops before it:
      // "Workbook" has length 18, so k runs 0 to 14 and yields 8 characters.
      const std::uint16_t nameLength = U16(d + 64);
      Expect(nameLength <= 64 && nameLength % 2 == 0, "directory name length");
      for (int k = 0; k + 2 < nameLength; k += 2) entry.name.push_back(static_cast<char16_t>(U16(d + k)));
      entry.type = d[66];
      entry.color = d[67];
      entry.left = U32(d + 68);
      entry.right = U32(d + 72);
      entry.child = U32(d + 76);
      entry.start = U32(d + 116);
      // The size is stored as two 32-bit halves, low half first.
      entry.size = U32(d + 120) | (std::uint64_t{U32(d + 124)} << 32);
      cfb.entries.push_back(entry);
    }
  }
  // Entry 0 must be the root storage, and its child must be the Workbook stream with no siblings,
  // so Workbook is the only entry reachable from the root.
  Expect(cfb.entries.size() >= 2 && cfb.entries[0].type == 5 && cfb.entries[0].name == u"Root Entry", "root entry");
  const std::uint32_t child = cfb.entries[0].child;
  Expect(child < cfb.entries.size(), "root has no child");
  const CfbEntry& wb = cfb.entries[child];
  Expect(wb.type == 2 && wb.name == u"Workbook", "Workbook entry");
  Expect(wb.left == kFree && wb.right == kFree && wb.child == kFree, "Workbook has no siblings");

  // Streams below the 4096-byte cutoff checked in the header are stored in the mini stream.
  if (wb.size < 4096) {
    Expect(cfb.miniFatSectorCount >= 1, "mini FAT missing");
    for (std::uint32_t s : chain(cfb.firstMiniFatSector)) {
      const std::uint8_t* p = sector(s);
      for (int j = 0; j < 128; ++j) cfb.miniFat.push_back(U32(p + 4 * j));
    }
    // The mini stream lives in the root entry's chain; its last sector may be cut off where
    // the Workbook stream ends.
    std::vector<std::uint32_t> rootSectors;
    // The root chain is walked with fat.at rather than chain() but still claims its sectors in
    // used.
    for (std::uint32_t s = cfb.entries[0].start; s != kEndOfChain; s = cfb.fat.at(s)) {
      Expect(used.insert(s).second, "mini stream sector used twice");
      rootSectors.push_back(s);
    }
    Expect(rootSectors.size() * 512 >= cfb.entries[0].size, "mini stream shorter than its size");
    std::set<std::uint32_t> seenMini;
    // Mini sector m lies at byte 64·m of the mini stream: for m = 9, at = 576, which is root
    // sector index 1 at offset 64.
    for (std::uint32_t m = wb.start; m != kEndOfChain; m = cfb.miniFat.at(m)) {
      Expect(seenMini.insert(m).second, "mini sector used twice");
      const std::size_t at = 64 * std::size_t{m};
      const std::uint32_t s = rootSectors.at(at / 512);
      const std::size_t pos = 512 + 512 * std::size_t{s} + at % 512;
      // Only the last mini sector may be partial; a 100-byte stream takes 64 and then 36 bytes.
      const std::size_t n = std::min<std::size_t>(64, wb.size - cfb.workbook.size());
      Expect(pos + n <= file.size(), "mini sector beyond the file");
      cfb.workbook.insert(cfb.workbook.end(), file.begin() + static_cast<std::ptrdiff_t>(pos),
                          file.begin() + static_cast<std::ptrdiff_t>(pos + n));
      // Once the stream is complete, the file must end exactly here and the mini chain must end
      // too.
      if (cfb.workbook.size() == wb.size) {
        Expect(pos + n == file.size(), "bytes after the Workbook stream");
        Expect(cfb.miniFat.at(m) == kEndOfChain, "mini chain longer than the stream");
        break;
      }
    }
  } else {
    // A stream at or above the cutoff must not come with a mini FAT.
    Expect(cfb.firstMiniFatSector == kEndOfChain && cfb.miniFatSectorCount == 0, "unexpected mini FAT");
    const std::vector<std::uint32_t> sectors = chain(wb.start);
    // The chain holds one sector per started 512 bytes: a 1000-byte stream uses 2 sectors, the
    // second read for 488 bytes.
    Expect(sectors.size() == (wb.size + 511) / 512, "Workbook chain length");
    for (std::size_t i = 0; i < sectors.size(); ++i) {
      const std::size_t pos = 512 + 512 * std::size_t{sectors[i]};
      const std::size_t n = std::min<std::size_t>(512, wb.size - cfb.workbook.size());
      Expect(pos + n <= file.size(), "stream sector beyond the file");
      // The last sector's data must be the end of the file, which is where a cut-short final
      // sector is allowed.
      if (i + 1 == sectors.size()) Expect(pos + n == file.size(), "bytes after the Workbook stream");
      cfb.workbook.insert(cfb.workbook.end(), file.begin() + static_cast<std::ptrdiff_t>(pos),
                          file.begin() + static_cast<std::ptrdiff_t>(pos + n));
    }
  }
  // Every sector of the file belongs to something, and the FAT marks all others free.
  Expect(used.size() == sectorsInFile, "sectors that belong to nothing");
  // FAT entries past the file's sectors must also be free.
  for (std::uint32_t s = 0; s < cfb.fat.size(); ++s)
    if (!used.count(s)) Expect(cfb.fat[s] == kFree, "unused sector " + std::to_string(s) + " not free");
  return cfb;
}

// ---------------------------------------------------------------------------------------

std::vector<Record> Records(const Bytes& stream) {
  // Each record is a 16-bit type and a 16-bit size followed by that many bytes; offset keeps where
  // the header began.
  std::vector<Record> out;
  std::size_t pos = 0;
  while (pos < stream.size()) {
    Expect(pos + 4 <= stream.size(), "record header cut");
    const std::uint16_t type = U16(stream.data() + pos);
    const std::uint16_t size = U16(stream.data() + pos + 2);
    // 8224 is the largest record body BIFF8 allows.
    Expect(size <= 8224, "record longer than BIFF8 allows");
    Expect(pos + 4 + size <= stream.size(), "record data cut");
    out.push_back(Record{type, Bytes(stream.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                     stream.begin() + static_cast<std::ptrdiff_t>(pos + 4 + size)),
                         pos});
    pos += 4 + size;
  }
  return out;
}

namespace {

// Reads the strings of an SST and its CONTINUE records. A record boundary must fall between
// two characters: a character split across records is an error.
void ReadSst(const std::vector<const Record*>& parts, Workbook& wb) {
  // parts[0] is the SST record itself: a total count, a unique count, then strings from byte 8.
  // Each string has a 16-bit character count and an option byte, where 0 means 8-bit and 1 means
  // UTF-16 characters.
  std::size_t part = 0;
  std::size_t pos = 8;
  wb.sstTotal = U32(parts[0]->data.data());
  wb.sstUnique = U32(parts[0]->data.data() + 4);
  for (std::uint32_t i = 0; i < wb.sstUnique; ++i) {
    // A string that starts exactly at a record boundary begins in the next part, with no extra
    // option byte.
    if (pos == parts[part]->data.size()) {
      ++part;
      pos = 0;
    }
    const Bytes& d = parts.at(part)->data;
    Expect(pos + 3 <= d.size(), "string header split");
    std::size_t count = U16(d.data() + pos);
    std::uint8_t flags = d[pos + 2];
    Expect(flags == 0 || flags == 1, "string option byte");
    pos += 3;
    std::u16string s;
    while (count > 0) {
      if (pos == parts[part]->data.size()) {
        ++part;
        Expect(part < parts.size(), "string runs past the SST");
        pos = 0;
        // A string that continues into a CONTINUE record gets a fresh option byte there, so its
        // width can change partway through.
        flags = parts[part]->data[pos++];
        Expect(flags == 0 || flags == 1, "CONTINUE option byte");
      }
      const Bytes& c = parts[part]->data;
      const std::size_t width = flags ? 2 : 1;
      // With 5 bytes left and width 2, avail is 2 and one byte remains; the later check then fails
      // because more characters are still due.
      const std::size_t avail = (c.size() - pos) / width;
      Expect(avail > 0, "character split between records");
      const std::size_t n = std::min(avail, count);
      for (std::size_t k = 0; k < n; ++k)
        s.push_back(flags ? static_cast<char16_t>(U16(c.data() + pos + 2 * k)) : c[pos + k]);
      pos += n * width;
      count -= n;
      if (count > 0) Expect(pos == c.size(), "character split between records");
    }
    wb.sst.push_back(s);
  }
  // Every part must be used up exactly by the last unique string.
  Expect(part + 1 == parts.size() && pos == parts[part]->data.size(), "data after the last string");
}

}  // namespace

Workbook Workbook::Parse(const Bytes& stream) {
  Workbook wb;
  wb.records = Records(stream);
  Expect(!wb.records.empty() && wb.records[0].type == 0x0809, "no BOF");
  std::vector<const Record*> sstParts;
  bool inSst = false;
  bool inWorksheet = false;
  for (const Record& r : wb.records) {
    const std::uint8_t* d = r.data.data();
    // The SST ends at the first record that is not CONTINUE, so its strings are read only then.
    // The closing EOF guarantees this happens.
    if (inSst && r.type != 0x003C) {
      ReadSst(sstParts, wb);
      inSst = false;
    }
    switch (r.type) {
      case 0x0809:
        // Substream type 0x0010 marks a worksheet BOF, and cells are accepted only after it.
        if (U16(d + 2) == 0x0010) {
          inWorksheet = true;
          wb.worksheetBof = r.offset;
        }
        break;
      case 0x0031:
        wb.fonts.push_back(r.data);
        break;
      case 0x00E0:
        Expect(r.data.size() == 20, "XF size");
        wb.xfs.push_back(r.data);
        break;
      case 0x0092:
        // Each palette entry is four bytes, red, green and blue, packed here as 0xRRGGBB.
        Expect(U16(d) == 56 && r.data.size() == 2 + 56 * 4, "PALETTE size");
        for (int i = 0; i < 56; ++i) {
          const std::uint8_t* c = d + 2 + 4 * i;
          wb.palette[static_cast<std::size_t>(i)] = (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
        }
        wb.hasPalette = true;
        break;
      case 0x0085: {
        wb.sheetPosition = U32(d);
        // The name's character count is at byte 6, and option byte 7 must be 1, meaning UTF-16.
        const std::size_t n = d[6];
        Expect(d[7] == 1 && r.data.size() == 8 + 2 * n, "BOUNDSHEET name");
        for (std::size_t k = 0; k < n; ++k) wb.sheetName.push_back(static_cast<char16_t>(U16(d + 8 + 2 * k)));
        break;
      }
      case 0x00FC:
        // A new SST replaces any parts already gathered.
        sstParts.assign(1, &r);
        inSst = true;
        break;
      case 0x003C:
        Expect(inSst, "CONTINUE outside the SST");
        sstParts.push_back(&r);
        break;
      case 0x00FF:
        wb.extSstPerBucket = U16(d);
        Expect((r.data.size() - 2) % 8 == 0, "EXTSST size");
        // After the 2-byte bucket size, each 8-byte entry begins with a 32-bit stream offset,
        // which is kept.
        for (std::size_t k = 2; k < r.data.size(); k += 8) wb.extSstOffsets.push_back(U32(d + k));
        break;
      case 0x0200:
        wb.dimensions = r.data;
        break;
      case 0x023E:
        wb.window2Options = U16(d);
        break;
      case 0x007D:
        wb.colInfos.push_back(r.data);
        break;
      case 0x0208:
        wb.rows.push_back(r.data);
        break;
      case 0x00E5: {
        const std::size_t n = U16(d);
        Expect(r.data.size() == 2 + 8 * n, "MERGEDCELLS size");
        wb.mergeRecordCounts.push_back(n);
        for (std::size_t k = 0; k < n; ++k) {
          const std::uint8_t* e = d + 2 + 8 * k;
          // Each range is stored as first row, last row, first column, last column.
          wb.merges.push_back({U16(e), U16(e + 2), U16(e + 4), U16(e + 6)});
        }
        break;
      }
      case 0x0201:
      case 0x0203:
      case 0x0204:
      case 0x0205:
      case 0x00FD: {
        Expect(inWorksheet, "cell in the globals");
        Cell cell;
        // Every cell record begins with row, column and XF index; the type then fixes the size and
        // payload.
        cell.type = r.type;
        cell.row = U16(d);
        cell.col = U16(d + 2);
        cell.xf = U16(d + 4);
        if (r.type == 0x0201) Expect(r.data.size() == 6, "BLANK size");
        if (r.type == 0x0203) {
          Expect(r.data.size() == 14, "NUMBER size");
          std::memcpy(&cell.num, d + 6, 8);
        }
        if (r.type == 0x00FD) {
          Expect(r.data.size() == 10, "LABELSST size");
          cell.sst = U32(d + 6);
        }
        if (r.type == 0x0205) {
          Expect(r.data.size() == 8, "BOOLERR size");
          cell.boolValue = d[6];
          cell.errFlag = d[7];
        }
        if (r.type == 0x0204) {
          const std::size_t n = U16(d + 6);
          Expect(d[8] == 1 && r.data.size() == 9 + 2 * n, "LABEL size");
          for (std::size_t k = 0; k < n; ++k) cell.text.push_back(static_cast<char16_t>(U16(d + 9 + 2 * k)));
        }
        // cellAt is keyed by (col, row), and a second record for the same position fails.
        Expect(wb.cellAt.emplace(std::make_pair(int{cell.col}, int{cell.row}), wb.cells.size()).second,
               "cell written twice");
        wb.cells.push_back(cell);
        break;
      }
      default:
        break;
    }
  }
  // The stream must close with an EOF record.
  Expect(wb.records.back().type == 0x000A, "no closing EOF");
  return wb;
}

// Throws std::out_of_range when no cell was read at that position.
const Cell& Workbook::At(int col, int row) const { return cells.at(cellAt.at({col, row})); }

std::vector<std::uint16_t> Workbook::Types() const {
  std::vector<std::uint16_t> out;
  for (const Record& r : records) out.push_back(r.type);
  return out;
}

std::size_t Workbook::Count(std::uint16_t type) const {
  std::size_t n = 0;
  for (const Record& r : records) n += r.type == type;
  return n;
}

const Bytes& Workbook::FontOf(const Cell& cell) const {
  // The XF's first 16 bits are its font index. Indexes above 4 move down by one, so index 5
  // selects fonts[4], the fifth FONT record.
  const std::uint16_t index = U16(xfs.at(cell.xf).data());
  return fonts.at(index < 4 ? index : index - 1);
}

}  // namespace xlstest
