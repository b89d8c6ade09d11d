#pragma once
// The export provider of type 3: the sheet as CSV text for spreadsheet programs set to a
// Ukrainian (or any continental) locale. UTF-8 with a byte order mark, so that they read it
// as UTF-8; cells separated by ";", numbers with a decimal comma and every digit they hold;
// line ends CR LF. A merged rectangle keeps its value in its top left cell; widths, heights
// and styles have no place in the text.
//
// The three separators of the export, in order, replace the cell separator (";"), the
// decimal mark (",") and the quote ("\""); an empty one keeps its default.

#include <memory>
#include <string>

#include "export/export_stream.h"
#include "export/sheet_provider.h"

namespace cx {

class TcxCSVExportProvider final : public TcxSheetProvider, public IcxExportWithSeparators {
 public:
  static int ExportType() { return 3; }
  static std::string ExportName() { return "CSV (*.csv)"; }
  static const TcxExportProviderClass& ClassInfo();
  // Creates the provider, which creates its target at once.
  static TcxIntf<IcxExportProvider> Create(const std::string& AFileName);

  bool QueryInterface(const TcxGUID& AIID, void** AObj) override;
  int AddRef() override { return TcxSheetProvider::AddRef(); }
  int Release() override { return TcxSheetProvider::Release(); }

  void Commit() override;

  // IcxExportWithSeparators
  void AddSeparator(std::string_view ASeparator) override;

  const std::string& CellSeparator() const { return FCellSeparator; }
  const std::string& DecimalMark() const { return FDecimalMark; }
  const std::string& Quote() const { return FQuote; }

  // The cell as it is written, before quoting.
  std::string CellText(const TcxSheetCell& ACell) const;

 private:
  explicit TcxCSVExportProvider(const std::string& AFileName);
  ~TcxCSVExportProvider() override;

  std::string Quoted(const std::string& AText) const;

  std::string FCellSeparator = ";";
  std::string FDecimalMark = ",";
  std::string FQuote = "\"";
  int FSeparatorsGiven = 0;
  std::unique_ptr<TFileStreamEx> FStream;
};

// The shortest decimal text that reads back as the same double, with ADecimalMark for ".":
// 18.181818181818 stays 18.181818181818, 0.1 stays 0.1.
std::string cxNumberText(double AValue, std::string_view ADecimalMark);
// An amount held as value × 10,000, exactly, without trailing zeros: 12345 -> "1,2345".
std::string cxCurrencyText(std::int64_t AScaled, std::string_view ADecimalMark);
// "2014-06-30", "12:30:00" or "2014-06-30 12:30:00" for days since 30 December 1899.
std::string cxDateTimeText(double ADays);

}  // namespace cx
