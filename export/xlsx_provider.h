#pragma once
// The export provider of type 2: the sheet as an Office Open XML workbook (.xlsx) with one
// worksheet, written through libxlsxwriter. Cells, merges, column widths, row heights and
// styles are those the .xls writer receives; numbers keep every digit, and a cell whose style
// names a number format shows the value in it (the percentages with two decimals).

#include <memory>
#include <string>

#include "export/export_stream.h"
#include "export/sheet_provider.h"

namespace cx {

class TcxXLSXExportProvider final : public TcxSheetProvider {
 public:
  static int ExportType() { return 2; }
  static std::string ExportName() { return cxGetResourceString(scxExportToXlsx); }
  static const TcxExportProviderClass& ClassInfo();
  // Creates the provider, which creates its target at once.
  static TcxIntf<IcxExportProvider> Create(const std::string& AFileName);

  void Commit() override;

  // The worksheet's name: the file's name without its extension, as far as a worksheet
  // name can hold it (31 characters, none of []:*?/\).
  const std::string& SheetName() const { return FSheetName; }
  // Screen resolution / 96, never below 1.
  double SizeFactor() const { return FSizeFactor; }

 private:
  explicit TcxXLSXExportProvider(const std::string& AFileName);
  ~TcxXLSXExportProvider() override;

  std::string FSheetName;
  double FSizeFactor = 1.0;
  std::unique_ptr<TcxTargetFile> FTarget;
};

// A worksheet name from a file name: without the extension, the characters a worksheet
// name cannot hold replaced by "_", at most 31 characters; "Аркуш1" when nothing is left.
std::string cxWorksheetName(const std::string& AFileName);

}  // namespace cx
