#pragma once
// A strict reader of compound documents and BIFF8 workbooks for the tests, written from
// [MS-CFB] and [MS-XLS]: it follows the allocation chains instead of assuming the layout
// the writer chose, and fails on anything inconsistent.

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace xlstest {

using Bytes = std::vector<std::uint8_t>;

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::uint16_t U16(const std::uint8_t* p);
std::uint32_t U32(const std::uint8_t* p);
Bytes ReadFile(const std::string& path);

struct CfbEntry {
  std::u16string name;
  std::uint8_t type = 0;
  std::uint8_t color = 0;
  std::uint32_t left = 0, right = 0, child = 0, start = 0;
  std::uint64_t size = 0;
};

struct Cfb {
  std::uint32_t fatSectorCount = 0;
  std::uint32_t firstMiniFatSector = 0;
  std::uint32_t miniFatSectorCount = 0;
  std::uint32_t firstDifatSector = 0;
  std::uint32_t difatSectorCount = 0;
  std::vector<std::uint32_t> fatSectors;    // from the header and the DIFAT chain
  std::vector<std::uint32_t> difatSectors;  // the DIFAT chain itself
  std::vector<std::uint32_t> fat;
  std::vector<std::uint32_t> miniFat;
  std::vector<CfbEntry> entries;
  Bytes workbook;  // the "Workbook" stream, read through its chain

  // Parses and checks the container; the file must end with the Workbook stream's last byte.
  static Cfb Parse(const Bytes& file);
};

struct Record {
  std::uint16_t type;
  Bytes data;
  std::size_t offset;  // of the record header in the stream
};

std::vector<Record> Records(const Bytes& stream);

struct Cell {
  std::uint16_t type = 0;
  std::uint16_t row = 0, col = 0, xf = 0;
  double num = 0;
  std::u16string text;  // LABEL
  std::uint32_t sst = 0;
  std::uint8_t boolValue = 0, errFlag = 0;
};

struct Workbook {
  std::vector<Record> records;
  std::vector<Bytes> fonts;  // every FONT record's data, built-ins included
  std::vector<Bytes> xfs;    // every XF record's data, built-ins included
  std::array<std::uint32_t, 56> palette{};  // 0xRRGGBB of colour indexes 8..63
  bool hasPalette = false;
  std::vector<std::u16string> sst;
  std::uint32_t sstTotal = 0, sstUnique = 0;
  std::vector<std::uint32_t> extSstOffsets;
  std::uint16_t extSstPerBucket = 0;
  std::u16string sheetName;
  std::uint32_t sheetPosition = 0;
  std::size_t worksheetBof = 0;
  std::vector<Cell> cells;
  std::map<std::pair<int, int>, std::size_t> cellAt;  // (col, row) → index in cells
  std::vector<std::array<std::uint16_t, 4>> merges;   // top, bottom, left, right
  std::vector<std::size_t> mergeRecordCounts;
  std::vector<Bytes> colInfos;
  std::vector<Bytes> rows;
  Bytes dimensions;
  std::uint16_t window2Options = 0;

  static Workbook Parse(const Bytes& stream);

  const Cell& At(int col, int row) const;
  std::vector<std::uint16_t> Types() const;
  std::size_t Count(std::uint16_t type) const;
  // Number format index of a cell's XF.
  std::uint16_t FormatOf(const Cell& cell) const { return U16(xfs.at(cell.xf).data() + 2); }
  // FONT data of a cell's XF (font index 4 does not exist).
  const Bytes& FontOf(const Cell& cell) const;
};

std::u16string U16Of(const std::string& ascii);

}  // namespace xlstest
