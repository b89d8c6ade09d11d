#pragma once
// Shared pieces of the export tests: a scratch folder and sheets written through the
// provider registry, as the grid layout does it.

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/export_framework.h"
#include "xls_test_reader.h"

namespace xlstest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvant-xls-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Names of everything in the folder, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

using SheetBuilder = std::function<void(cx::IcxExportProvider&)>;

// Writes a workbook through the registry's provider of type 1 and returns the file's bytes.
inline Bytes WriteSheet(const std::string& fileName, const SheetBuilder& build) {
  {
    cx::TcxIntf<cx::IcxExportProvider> provider = cx::TcxExport::Provider(1, fileName);
    build(*provider);
    provider->Commit();
  }
  return ReadFile(fileName);
}

struct Written {
  Bytes file;
  Cfb cfb;
  Workbook wb;
};

inline Written WriteAndParse(const std::string& fileName, const SheetBuilder& build) {
  Written w;
  w.file = WriteSheet(fileName, build);
  w.cfb = Cfb::Parse(w.file);
  w.wb = Workbook::Parse(w.cfb.workbook);
  return w;
}

// A style with no borders, black text and the given fill; the grid layout makes its styles
// from a copy of the default style in the same way.
inline cx::TcxCacheCellStyle PlainStyle(cx::TColor fill) {
  cx::TcxCacheCellStyle s = cx::cxDefaultCellStyle();
  for (auto& b : s.Borders) {
    b.NoLine = true;
    b.LineWidth = 0;
  }
  s.FontColor = 0;
  s.BrushBkColor = fill;
  return s;
}

}  // namespace xlstest
