// The export action of the real window on the built-in tables, read back by readers we did
// not write: xlrd (values, merges, widths, heights, formats) and LibreOffice (CSV). The file
// should show what the grid shows. Also orvant-export, run as a separate program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTabWidget>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/catalogue.h"
#include "app/datamodule.h"
#include "app/error_dialog.h"
#include "browser/main_form.h"
#include "controls/grid_types.h"
#include "controls/grid_view.h"
#include "controls/tree_list.h"
#include "export/export_framework.h"
#include "program/export_action.h"
#include "program/program.h"
#include "tests/common/process.h"
#include "tests/common/sheet_dump.h"

namespace fs = std::filesystem;
using controls::TBandedGridView;
using controls::TGridColumn;

namespace {

// The toolbar export takes column widths and row heights from the window, so the fixture uses the
// same size as the tool. Only then can TheToolWritesWhatTheToolbarActionWrites expect identical
// bytes. The tool's help is checked for the same "1280 x 800".
constexpr int kWindowWidth = 1280, kWindowHeight = 800;  // as orvant-export builds it
// Territory codes are matched against the "ID" field of mdRegions. The first is accepted by
// --all-areas-of as a region with areas below it. The second is refused as a region in
// TheToolRefusesWhatItCannotDo and serves as a single area page.
const std::string kVinnytsia = "0500000000";
const std::string kZhmerynka = "0510300000";

// ---------------------------------------------------------------------------------------
// Processes and files

using testing_support::Lines;
using testing_support::Quote;
using testing_support::Ran;
using testing_support::RunCommand;

// Reads in binary, so byte-for-byte comparisons between the tool's and the action's files hold. A
// file that cannot be opened gives an empty string, so it never equals "old" or a written file.
std::string ReadText(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// Binary and truncating, so the target holds exactly `text`, as the refusal tests expect when they
// compare it with "old" afterwards.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A folder of the test's own, unique per instance, made with mkdtemp under the system temporary
// folder and removed with everything in it on destruction.
class TempDir {
public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orvant-grid-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, which is why the pattern's writable data
    // is passed and the changed string is then kept as the path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Readable by anyone, so that a child process of another user can look in.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  // Owner permissions are added back to every subfolder first, because a folder without write
  // permission keeps its entries from being removed. Every call takes an error code, so a failure
  // leaves files behind rather than throwing from a destructor.
  ~TempDir() {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(path_, ec))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  // Both helpers work relative to the folder: File joins a name onto it, and Listing gives a
  // sorted list of names so it can be compared with a literal vector regardless of directory
  // order.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> Listing(const std::string& sub = "") const {
    std::vector<std::string> names;
    // No error code is passed here, so listing a subfolder that does not exist throws and fails
    // the test.
    for (const auto& e : fs::directory_iterator(path_ / sub)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

// ---------------------------------------------------------------------------------------
// The sheet as xlrd, openpyxl and Python's csv reader read it

using XlrdSheet = testing_support::DumpedSheet;

// The build provides the interpreter and dump scripts as macros. The path is shell-quoted because
// the exported names contain spaces and commas. The dumper's output is turned into the same
// DumpedSheet type for every reader.
XlrdSheet ReadWithXlrd(const std::string& path) {
  return testing_support::DumpSheet(std::string(ORVANT_PYTHON) + " " + ORVANT_XLS_DUMP + " workbook " + Quote(path));
}

XlrdSheet ReadWithOpenpyxl(const std::string& path) {
  return testing_support::DumpSheet(std::string(ORVANT_PYTHON) + " " + ORVANT_SHEET_DUMP + " xlsx " + Quote(path));
}

// The toolbar's CSV is read with ';' as its separator. Its numbers arrive as texts with a decimal
// comma, and ExpectSameCells handles that.
XlrdSheet ReadCsv(const std::string& path) {
  return testing_support::DumpSheet(std::string(ORVANT_PYTHON) + " " + ORVANT_SHEET_DUMP + " csv " + Quote(path) + " ';'");
}

// Seventeen significant digits are enough to round-trip any double, so equal strings mean equal
// values. For example, 0.1 gives "0.10000000000000001" and 42 gives "42". Comparing these strings
// is an exact comparison, with no tolerance.
std::string Num(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.17g", v);
  return buffer;
}

// The writer's units: 1/256 of a character and twips, at 96 pixels an inch.
int Width256(int pixels) { return static_cast<int>(std::llrint(pixels * 36.6)); }
// Pixels to twips at 20 per point, taking 1.325 pixels as a point. For example, 20 pixels gives
// 400 / 1.325 = 301.9, rounded to 302. The product is an int that is then divided as a double.
int Twips(int pixels) { return static_cast<int>(std::llrint(pixels * 20 / 1.325)); }

// ---------------------------------------------------------------------------------------
// CSV as LibreOffice writes it: commas, double quotes around texts that need them.

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Commas split fields outside quotes. A quote starts quoting anywhere in a field and is itself
  // dropped. CR, LF or CRLF ends a row. For example, x,"a ""q"""CRLF gives one row {x, a "q"}.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character and does not end the quoting.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      // A quote opens quoting wherever it appears, not only at the start of a field, so a"b,c"d
      // reads as the single field ab,cd.
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // CRLF is taken as one line end; a lone CR or LF also ends the row. An empty line therefore
      // gives a row with one empty field.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
    } else {
      field += c;
    }
  }
  // Keeps a last line that has no line end. After a trailing line end both are empty, so no empty
  // row is added.
  if (!field.empty() || !row.empty()) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// ---------------------------------------------------------------------------------------
// The window

int g_errors = 0;
std::string g_lastError;
// Installed in place of the error dialog for every test. It counts the messages and keeps the
// latest, so a test can check both that one error was reported and which one.
int CountError(const std::string& text) {
  ++g_errors;
  g_lastError = text;
  return 1;
}

// The tests compare g_lastError with this exact text, carriage return included. The tool prints
// the same two sentences with a space between them instead.
const char* const kExportError = "Помилка збереження даних!\rМожливо файл вже відкритий в Excel!";

// Each test gets a fresh data module and main form with the export connected, shown at the tool's
// window size. The error dialog is replaced by CountError and restored afterwards.
class GridExportFile : public ::testing::Test {
protected:
  // The controls' own texts (a group row's record count) in the program's language.
  static void SetUpTestSuite() { program::ConnectBuiltInTexts(); }

  void SetUp() override {
    // A global that outlives a test; it is reset so that every test starts from the same filter
    // mode.
    app::FilterMode = 0;
    g_errors = 0;
    g_lastError.clear();
    // The previous handler is kept so that TearDown can put it back.
    oldError_ = app::SetErrorDlg(&CountError);
    dm_ = std::make_unique<app::TDataM>();
    form_ = std::make_unique<browser::TMainForm>(*dm_);
    // An ASSERT in SetUp stops the test when the form cannot be created, before any export runs on
    // a half-built window.
    ASSERT_TRUE(form_->FormCreate());
    program::ConnectExport(*form_);
    // The size has to be set before the first export, because the sheet's column widths follow the
    // grid's on-screen widths.
    form_->resize(kWindowWidth, kWindowHeight);
    form_->show();
    Settle();
  }
  void TearDown() override {
    // The form goes before the data module it was built from.
    form_.reset();
    dm_.reset();
    app::SetErrorDlg(oldError_);
  }

  // Five passes, so that events posted while earlier ones are handled (layout after show, page and
  // focus changes) are handled too before the grid is measured.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // The tree row is taken as the territory's record number minus one. A record number below 1, for
  // an unknown code, fails the assertion. The subject's page index is kept in page_ for View.
  void Show(const std::string& territory, const char* subject) {
    const int row = dm_->mdRegions.GetRecNoByFieldValue(memdata::Variant(territory), "ID") - 1;
    ASSERT_GE(row, 0) << territory;
    form_->Tree()->SetFocusedRow(row);
    Settle();
    page_ = catalogue::SubjectByCode(subject)->pageIndex;
    form_->Pages()->setCurrentIndex(page_);
    Settle();
  }
  // The grid of the page Show selected last; page_ starts at 0.
  TBandedGridView& View() const { return *form_->GridView(page_); }

  // The toolbar action, with the save dialog answering with the name it proposes in `folder`
  // (or with `chosen`); returns the name the dialog gave.
  QString ExportThroughTheAction(const std::string& folder, const QString& chosen = QString()) {
    // The runner stands in for the user. It points the dialog at `folder` and selects the proposed
    // name, then answers with the dialog's first selection or with `chosen`. What it answered is
    // kept in `given`.
    QString given;
    form_->SetSaveDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
      dialog.setDirectory(QString::fromStdString(folder));
      dialog.selectFile(form_->ProposedExportName());
      // value(0) gives an empty string when the dialog has no selection, so `given` is then empty
      // too.
      given = chosen.isEmpty() ? dialog.selectedFiles().value(0) : chosen;
      return given;
    });
    // Errors from the action reach CountError instead of a dialog, so this returns without waiting
    // on anyone.
    form_->acExcelExecute();
    return given;
  }

  // What the grid shows, checked against the sheet: headers in rows 0 and 1, one row per
  // record in the grid's order, cells from column `firstCol` on.
  void ExpectSheetShowsTheGrid(const XlrdSheet& sheet, int firstCol) {
    TBandedGridView& v = View();
    const std::vector<TGridColumn*> shown = v.DisplayedColumns();
    const int count = static_cast<int>(shown.size());
    // Hidden columns give no cells, so the sheet is the displayed columns wide plus `firstCol`,
    // which is 1 on a grouped page where column 0 is the indent.
    EXPECT_EQ(sheet.ncols, firstCol + count) << "no cells for the hidden key columns";
    // Two header rows and then one row for each record, group records included.
    EXPECT_EQ(sheet.nrows, 2 + v.RecordCount());
    EXPECT_TRUE(sheet.issues.empty());

    // Band headers: a merged cell over each band's columns, "Всього" a single cell.
    int col = firstCol;
    bool total = false;
    for (int b = 0; b < v.BandCount(); ++b) {
      // The shown columns of band b are counted and taken to follow one another. Merges are read
      // as xlrd gives them, half-open: a band of three columns starting at column 2 must be merged
      // as {0, 1, 2, 5}.
      const int span = static_cast<int>(std::count_if(shown.begin(), shown.end(),
                                                      [&](const TGridColumn* c) { return c->Band() == v.Band(b); }));
      const std::string caption = v.Band(b)->Caption().toStdString();
      EXPECT_EQ(sheet.Text(0, col), caption);
      if (span > 1) {
        EXPECT_TRUE(sheet.merges.count({0, 1, col, col + span})) << "band " << b;
      } else {
        // A band with one column must have no merge at all that starts in its header cell.
        for (const auto& m : sheet.merges) EXPECT_FALSE(m[0] == 0 && m[2] == col) << "band " << b << " is merged";
      }
      // The total band must be present on every page and hold exactly one column.
      if (caption == "Всього") {
        total = true;
        EXPECT_EQ(span, 1);
      }
      col += span;
    }
    EXPECT_TRUE(total);

    // Column headers, widths as the grid has them now.
    const int headerHeight = v.ColumnHeaderRect(shown[0]).height();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const int c = firstCol + static_cast<int>(i);
      EXPECT_EQ(sheet.Text(1, c), shown[i]->Caption().toStdString());
      // A width on screen of 100 pixels must come out as Width256(100) = 3660 in the sheet.
      EXPECT_EQ(sheet.colWidths.at(c), Width256(v.ColumnHeaderRect(shown[i]).width())) << shown[i]->FieldName();
    }
    // Every row has the height it has on screen, the headers' too.
    EXPECT_EQ(sheet.rowHeights.at(0), Twips(v.BandHeaderRect(v.Band(0)).height()));
    // The band header row and the column header row each get their own on-screen height.
    EXPECT_EQ(sheet.rowHeights.at(1), Twips(headerHeight));
    EXPECT_GT(headerHeight, v.DefaultRowHeight()) << "the headers wrap to two lines";

    // Records.
    for (int r = 0; r < v.RecordCount(); ++r) {
      // Record r lies two rows below the top of the sheet, under the band and column headers.
      const int row = 2 + r;
      // Group records are checked in AGroupedPageIsExportedOpenAndStaysOpen.
      if (v.IsGroupRecord(r)) continue;
      EXPECT_EQ(sheet.rowHeights.at(row), Twips(v.RecordHeight(r))) << "record " << r;
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const TGridColumn* column = shown[i];
        const int c = firstCol + static_cast<int>(i);
        const XlrdSheet::Cell& cell = sheet.At(row, c);
        const memdata::Variant value = v.Value(r, column);
        // xlrd's cell types are compared here: 1 is text, 2 is a number. Lookup columns must give
        // the text the grid shows, not the stored key. Integers and decimals must be numbers equal
        // to every digit of the grid's value.
        switch (column->Kind()) {
          case controls::TColumnKind::Text:
          case controls::TColumnKind::Lookup:
            EXPECT_EQ(cell.ctype, 1) << row << "," << c;
            EXPECT_EQ(cell.text, v.DisplayText(r, column).toStdString()) << row << "," << c;
            break;
          case controls::TColumnKind::Integer:
            EXPECT_EQ(cell.ctype, 2) << row << "," << c;
            EXPECT_EQ(cell.number, Num(value.AsInteger())) << row << "," << c;
            break;
          case controls::TColumnKind::Decimal:
            EXPECT_EQ(cell.ctype, 2) << row << "," << c;
            EXPECT_EQ(cell.number, Num(value.AsDouble())) << row << "," << c;
            // Format index 0 is General: the percentages keep their full value and no currency
            // format.
            EXPECT_EQ(sheet.Format(row, c), 0) << "General, not currency: " << row << "," << c;
            break;
        }
      }
    }
  }

  std::unique_ptr<app::TDataM> dm_;
  std::unique_ptr<browser::TMainForm> form_;
  // Index of the page that Show last selected, used by View.
  int page_ = 0;
  // The handler that was in place before SetUp, put back in TearDown.
  app::ErrorDlgFn oldError_ = nullptr;
};

// ---------------------------------------------------------------------------------------

TEST_F(GridExportFile, TheRegionPageShowsWhatTheGridShows) {
  TempDir dir;
  Show(kVinnytsia, "UKR");
  // More than twenty records makes sure a full page of a region is exported, not an empty or
  // single-row one.
  ASSERT_GT(View().RecordCount(), 20);
  const QString written = ExportThroughTheAction(dir.path().string());
  EXPECT_EQ(g_errors, 0) << g_lastError;
  // The name the dialog proposes is the subject followed by the territory, and the export adds
  // ".xls".
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"Українська мова та література Вінницька область.xls"});
  EXPECT_EQ(written.toStdString(), dir.File("Українська мова та література Вінницька область.xls"));
  const XlrdSheet sheet = ReadWithXlrd(written.toStdString());
  // The sheet is named after the file without its extension.
  EXPECT_EQ(sheet.name, "Українська мова та література Вінницька область");
  ExpectSheetShowsTheGrid(sheet, 0);
  EXPECT_EQ(sheet.Text(0, 0), "Район/Місто");
  // The first record's first cell holds the "SCName" column's display text.
  EXPECT_EQ(sheet.Text(2, 0), View().DisplayText(0, View().ColumnByFieldName("SCName")).toStdString());
}

TEST_F(GridExportFile, TheAreaPageKeepsItsNameAndTallerRowsForWrappedNames) {
  TempDir dir;
  Show(kZhmerynka, "MAT");
  EXPECT_EQ(form_->ProposedExportName(), "Математика Вінницька область, м.Жмеринка");
  const QString written = ExportThroughTheAction(dir.path().string());
  EXPECT_EQ(g_errors, 0) << g_lastError;
  // The dialog leaves a name with a dot alone; the export puts the extension on without
  // losing the territory's name.
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"Математика Вінницька область, м.Жмеринка.xls"});
  const XlrdSheet sheet = ReadWithXlrd(dir.File("Математика Вінницька область, м.Жмеринка.xls"));
  ExpectSheetShowsTheGrid(sheet, 0);
  const TBandedGridView& v = View();
  int wrapped = 0;
  for (int r = 0; r < v.RecordCount(); ++r)
    if (v.RecordHeight(r) > v.DefaultRowHeight()) {
      ++wrapped;
      // Each record that wraps on screen must also be taller in the sheet than a plain row.
      EXPECT_GT(sheet.rowHeights.at(2 + r), Twips(v.DefaultRowHeight()));
    }
  EXPECT_GT(wrapped, 0) << "the page has names that wrap";
}

TEST_F(GridExportFile, AWiderWindowGivesWiderColumns) {
  TempDir dir;
  Show(kVinnytsia, "UKR");
  // The chosen names have no extension, so the export adds ".xls" and the files are read back as
  // narrow.xls and wide.xls.
  ExportThroughTheAction(dir.path().string(), QString::fromStdString(dir.File("narrow")));
  // Only the width changes, by 320 pixels; the heights stay as they were.
  form_->resize(kWindowWidth + 320, kWindowHeight);
  Settle();
  ExportThroughTheAction(dir.path().string(), QString::fromStdString(dir.File("wide")));
  const XlrdSheet narrow = ReadWithXlrd(dir.File("narrow.xls"));
  const XlrdSheet wide = ReadWithXlrd(dir.File("wide.xls"));
  ExpectSheetShowsTheGrid(wide, 0);
  ASSERT_EQ(narrow.colWidths.size(), wide.colWidths.size());
  int grown = 0;
  // No column may get narrower, and at least one must get wider.
  for (const auto& [c, w] : narrow.colWidths) {
    if (wide.colWidths.at(c) > w) ++grown;
    EXPECT_GE(wide.colWidths.at(c), w) << c;
  }
  EXPECT_GT(wide.colWidths.at(0), narrow.colWidths.at(0)) << "the name column takes the room";
  EXPECT_EQ(wide.colWidths.at(2), narrow.colWidths.at(2)) << "the participants column has a fixed width";
  EXPECT_GT(grown, 0);
}

TEST_F(GridExportFile, AGroupedPageIsExportedOpenAndStaysOpen) {
  TempDir dir;
  Show(kVinnytsia, "MAT");
  TBandedGridView& v = View();
  // The number of data rows before grouping, to compare with after the export opens every group.
  const int rows = v.DataRowCount();
  v.GroupBy(v.ColumnByFieldName("ScTypeID"));
  // Every group is closed, so the export has to open them to write their records.
  v.FullCollapse();
  Settle();
  const int groups = v.RecordCount();
  ASSERT_GT(groups, 1);
  // Fewer records than data rows shows that the groups really are closed.
  ASSERT_LT(groups, rows);
  ExportThroughTheAction(dir.path().string(), QString::fromStdString(dir.File("grouped")));
  EXPECT_EQ(g_errors, 0) << g_lastError;
  // After the export the view holds every group plus every data row, so the groups were opened and
  // stay open.
  ASSERT_EQ(v.RecordCount(), groups + rows) << "every group was opened";
  for (int r = 0; r < v.RecordCount(); ++r)
    if (v.IsGroupRecord(r)) {
      EXPECT_TRUE(v.RecordExpanded(r)) << r;
    }

  const XlrdSheet sheet = ReadWithXlrd(dir.File("grouped.xls"));
  // Column 0 is the group indent, as wide as the grid's level indent; the grid's columns start at
  // column 1.
  ExpectSheetShowsTheGrid(sheet, 1);
  EXPECT_EQ(sheet.colWidths.at(0), Width256(v.LevelIndentWidth()));
  int seen = 0;
  for (int r = 0; r < v.RecordCount(); ++r) {
    const int row = 2 + r;
    if (!v.IsGroupRecord(r)) {
      // xlrd's type 6 is a blank cell: data rows have a formatted but empty indent cell.
      EXPECT_EQ(sheet.At(row, 0).ctype, 6) << "an empty indent cell: " << row;
      continue;
    }
    ++seen;
    EXPECT_EQ(sheet.Text(row, 0), "-");
    EXPECT_EQ(sheet.Text(row, 1), v.GroupRecordText(r).toStdString());
    // The record count comes from the controls' built-in texts, which the suite connected in
    // SetUpTestSuite.
    EXPECT_NE(sheet.Text(row, 1).find("(Записів: "), std::string::npos) << sheet.Text(row, 1);
    // A group row's text is one cell merged across every displayed column; with 8 columns that is
    // {row, row + 1, 1, 9}.
    EXPECT_TRUE(sheet.merges.count({row, row + 1, 1, 1 + static_cast<int>(v.DisplayedColumns().size())}))
        << "the group's text spans the row: " << row;
    EXPECT_EQ(sheet.rowHeights.at(row), Twips(v.GroupRowHeight()));
  }
  EXPECT_EQ(seen, groups);
}

TEST_F(GridExportFile, TheCountryGivesTheHeadersOnly) {
  TempDir dir;
  Show(std::string(catalogue::kCountryId), "UKR");
  // The country page has no records, so the sheet must still hold both header rows and nothing
  // more.
  ASSERT_EQ(View().RecordCount(), 0);
  ExportThroughTheAction(dir.path().string());
  EXPECT_EQ(g_errors, 0) << g_lastError;
  ASSERT_EQ(dir.Listing(), std::vector<std::string>{"Українська мова та література УКРАЇНА.xls"});
  const XlrdSheet sheet = ReadWithXlrd(dir.File("Українська мова та література УКРАЇНА.xls"));
  ExpectSheetShowsTheGrid(sheet, 0);
  EXPECT_EQ(sheet.nrows, 2);
}

// The .xlsx and CSV files of a page against its .xls, as independent readers see them: the
// same cells with the same texts and the same numbers (every digit; in the CSV with a
// decimal comma), in the .xlsx also the same merges, widths and heights, and the grid's
// two decimals as the percentages' number format.
void ExpectSameCells(const XlrdSheet& xls, const XlrdSheet& other, bool csv) {
  EXPECT_EQ(other.nrows, xls.nrows);
  EXPECT_EQ(other.ncols, xls.ncols);
  for (int r = 0; r < xls.nrows; ++r) {
    for (int c = 0; c < xls.ncols; ++c) {
      SCOPED_TRACE("cell " + std::to_string(r) + "," + std::to_string(c));
      const XlrdSheet::Cell& want = xls.At(r, c);
      const XlrdSheet::Cell& got = other.At(r, c);
      // A cell empty in the .xls must be empty in the other file as well.
      if (want.Empty()) {
        EXPECT_TRUE(got.Empty()) << got.text << got.number;
      } else if (want.ctype == 1) {
        EXPECT_EQ(got.ctype, 1);
        EXPECT_EQ(got.text, want.text);
      } else if (!csv) {
        EXPECT_EQ(got.ctype, 2);
        EXPECT_EQ(got.number, want.number);
      } else {
        // In the CSV a number is text with a decimal comma and no point. It is turned into a point
        // and must parse completely. Then it is compared through Num, so "12,5" must equal the
        // .xls value 12.5 exactly.
        std::string text = got.text;
        EXPECT_EQ(text.find('.'), std::string::npos) << "a decimal comma: " << text;
        std::replace(text.begin(), text.end(), ',', '.');
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        EXPECT_TRUE(!text.empty() && *end == '\0') << got.text;
        EXPECT_EQ(Num(value), want.number) << got.text;
      }
    }
  }
}

void ExpectSameLayout(const XlrdSheet& xls, const XlrdSheet& xlsx) {
  // The merges must match, and gridlines must be off in the .xlsx.
  EXPECT_EQ(xlsx.merges, xls.merges);
  EXPECT_EQ(xlsx.flags.at("gridlines"), 0);
  ASSERT_EQ(xlsx.colWidths.size(), xls.colWidths.size());
  for (const auto& [col, width] : xls.colWidths)
    EXPECT_NEAR(xlsx.colWidths.at(col), width, 256.0 / 7) << "within a pixel: column " << col;
  // Row heights must match exactly, header rows included.
  EXPECT_EQ(xlsx.rowHeights, xls.rowHeights);
}

TEST_F(GridExportFile, TheXlsxAndTheCsvHoldTheCellsOfTheXls) {
  TempDir dir;
  struct Page {
    std::string territory;
    const char* subject;
    bool grouped;
  };
  // A plain region page, a grouped page and the country page with no records.
  for (const Page& p : {Page{kVinnytsia, "UKR", false}, Page{kVinnytsia, "GEO", true},
                        Page{std::string(catalogue::kCountryId), "CHM", false}}) {
    SCOPED_TRACE(std::string(p.subject) + " " + p.territory);
    Show(p.territory, p.subject);
    TBandedGridView& v = View();
    if (p.grouped) v.GroupBy(v.ColumnByFieldName("ScTypeID"));
    const std::string base = dir.File(p.subject);
    // Each file's extension chooses its format: the same page is written three times.
    for (const char* ext : {".xls", ".xlsx", ".csv"}) ExportThroughTheAction(dir.path().string(), QString::fromStdString(base + ext));
    ASSERT_EQ(g_errors, 0) << g_lastError;

    const XlrdSheet xls = ReadWithXlrd(base + ".xls");
    const XlrdSheet xlsx = ReadWithOpenpyxl(base + ".xlsx");
    const XlrdSheet csv = ReadCsv(base + ".csv");
    ASSERT_EQ(xls.nrows, 2 + v.RecordCount());
    ExpectSameCells(xls, xlsx, false);
    ExpectSameLayout(xls, xlsx);
    ExpectSameCells(xls, csv, true);
    // The dumper reports a byte order mark and CRLF line ends in the CSV.
    EXPECT_EQ(csv.flags.at("bom"), 1);
    EXPECT_EQ(csv.flags.at("crlf"), 1);
    // The base name here is the subject code, so the .xlsx sheet takes that name.
    EXPECT_EQ(xlsx.name, p.subject);

    // Number formats: the percentages as the grid shows them, the rest general.
    const std::vector<TGridColumn*> shown = v.DisplayedColumns();
    // On a grouped page the indent column shifts the grid's columns one to the right.
    const int first = p.grouped ? 1 : 0;
    for (int r = 0; r < v.RecordCount(); ++r) {
      if (v.IsGroupRecord(r)) continue;
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool percent = shown[i]->Kind() == controls::TColumnKind::Decimal;
        // The dumper prints the format codes with their quotes, hence the escaped quotes in the
        // expected values.
        EXPECT_EQ(xlsx.StyleField(2 + r, first + static_cast<int>(i), "numfmt"), percent ? "\"#,##0.00\"" : "\"General\"")
            << shown[i]->FieldName();
      }
    }
  }
}

// The state of a grid that an export must not change when it fails.
struct GridState {
  // Record count, focused record and the number of open groups, plus the export-mode flag and
  // whether the viewport paints.
  int records, focused, expandedGroups;
  bool exportMode, updates;
  // A defaulted comparison, so one == compares every field.
  bool operator==(const GridState&) const = default;
};
GridState StateOf(TBandedGridView& v) {
  int expanded = 0;
  // Only group records count, and only while they are expanded.
  for (int r = 0; r < v.RecordCount(); ++r) expanded += v.IsGroupRecord(r) && v.RecordExpanded(r) ? 1 : 0;
  // Painting is part of the state: a failed export must leave viewport updates as they were, as
  // well as the grid's groups and focus.
  return {v.RecordCount(), v.FocusedRecord(), expanded, v.InExportMode(), v.viewport()->updatesEnabled()};
}

TEST_F(GridExportFile, AFileOpenInASpreadsheetShowsTheMessageAndChangesNothing) {
  TempDir dir;
  Show(kVinnytsia, "MAT");
  TBandedGridView& v = View();
  v.GroupBy(v.ColumnByFieldName("ScTypeID"));
  v.FullCollapse();
  Settle();
  const GridState before = StateOf(v);
  const std::string target = dir.File("Математика Вінницька область.xls");
  WriteText(target, "old");
  // A lock file next to the target, named in the way LibreOffice names one, must make the export
  // refuse the target.
  WriteText(dir.File(".~lock.Математика Вінницька область.xls#"), ",user,host,01.06.2014 10:00,file:///home/user;");
  // With no `chosen`, the dialog's proposed name is used, and that is the locked target.
  ExportThroughTheAction(dir.path().string());
  EXPECT_EQ(g_errors, 1);
  EXPECT_EQ(g_lastError, kExportError);
  EXPECT_EQ(ReadText(target), "old");
  // Groups stay closed, focus stays put, and export mode and painting are as before.
  EXPECT_TRUE(StateOf(v) == before) << "groups, focus, export mode and painting as they were";
}

// Makes the folder read-only for everyone, its owner "nobody" included; the owner can still
// take it away afterwards.
void MakeReadOnlyForNobody(const TempDir& dir) {
  // As root the folder is first given to uid and gid 65534, so that after dropping to that user
  // the child is its owner. Then write permission is taken from everyone, owner included.
  if (::geteuid() == 0 && ::chown(dir.path().c_str(), 65534, 65534) != 0) throw std::runtime_error("chown failed");
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Runs as "nobody" in a child process (root writes into any folder); 0 when the export
// failed as it should. The child's copy of the folder is its own to remove.
int FailInAReadOnlyFolder(TBandedGridView& v, const TempDir& dir,
                          const std::function<QString(const std::string&)>& exportTo) {
  // Root writes into any folder, so the child drops to uid 65534 before exporting; code 10 means
  // it could not.
  if (::geteuid() == 0 && ::setuid(65534) != 0) return 10;
  const GridState before = StateOf(v);
  exportTo(dir.path().string());
  // Each failed check has its own code: 1 error count, 2 message text, 3 target changed, 4 grid
  // state, 5 an extra file in the folder.
  int result = 0;
  if (g_errors != 1) result = 1;
  else if (g_lastError != kExportError) result = 2;
  else if (ReadText(dir.File("Математика Вінницька область.xls")) != "old") result = 3;
  else if (!(StateOf(v) == before)) result = 4;
  else if (dir.Listing() != std::vector<std::string>{"Математика Вінницька область.xls"}) result = 5;
  std::error_code ec;
  // The child is the folder's owner here and gives itself write permission back, so that it can
  // remove the folder.
  fs::permissions(dir.path(), fs::perms::owner_all, ec);
  fs::remove_all(dir.path(), ec);
  return result;
}

TEST_F(GridExportFile, AFolderWithoutWritePermissionShowsTheMessageAndChangesNothing) {
  // The child runs in a fresh process of its own: forking a process with Qt's threads is not safe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  Show(kVinnytsia, "MAT");
  WriteText(dir.File("Математика Вінницька область.xls"), "old");
  MakeReadOnlyForNobody(dir);
  // Lets the helper call the fixture's export with only the folder.
  auto exportTo = [this](const std::string& folder) { return ExportThroughTheAction(folder); };
  EXPECT_EXIT(std::_Exit(FailInAReadOnlyFolder(View(), dir, exportTo)), ::testing::ExitedWithCode(0), "");
}

// One LibreOffice run converts the four kinds of page, and one page written as .xlsx, to CSV;
// what it shows is the grid's text.
TEST_F(GridExportFile, LibreOfficeReadsThePages) {
  TempDir dir;
  struct Page {
    std::string territory;
    const char* subject;
    const char* file;
    bool grouped;
    std::vector<std::vector<std::string>> expected;  // the grid's texts and numbers, row by row
  };
  // Four kinds of page as .xls (region, area, grouped and country), plus the region page again as
  // .xlsx.
  std::vector<Page> pages = {{kVinnytsia, "UKR", "region", false, {}},
                             {kZhmerynka, "MAT", "area", false, {}},
                             {kVinnytsia, "GEO", "grouped", true, {}},
                             {std::string(catalogue::kCountryId), "CHM", "country", false, {}},
                             {kVinnytsia, "UKR", "region-book", false, {}}};
  for (Page& p : pages) {
    Show(p.territory, p.subject);
    TBandedGridView& v = View();
    if (p.grouped) v.GroupBy(v.ColumnByFieldName("ScTypeID"));
    // The last page as an .xlsx workbook, the others as .xls.
    const bool book = std::string(p.file) == "region-book";
    // With no extension the page is written as .xls.
    ExportThroughTheAction(dir.path().string(), QString::fromStdString(dir.File(p.file) + (book ? ".xlsx" : "")));
    ASSERT_EQ(g_errors, 0) << g_lastError;
    const std::vector<TGridColumn*> shown = v.DisplayedColumns();
    std::vector<std::string> captions;
    // A grouped page has an empty header cell over its indent column.
    if (p.grouped) captions.push_back("");
    for (const TGridColumn* c : shown) captions.push_back(c->Caption().toStdString());
    p.expected.push_back(captions);
    for (int r = 0; r < v.RecordCount(); ++r) {
      std::vector<std::string> row;
      if (v.IsGroupRecord(r)) {
        // A group row is expected as "-" and its text only; the cells after these two are not
        // compared.
        row = {"-", v.GroupRecordText(r).toStdString()};
      } else {
        if (p.grouped) row.push_back("");
        for (const TGridColumn* c : shown) {
          const bool number = c->Kind() == controls::TColumnKind::Integer || c->Kind() == controls::TColumnKind::Decimal;
          // Numbers are expected as the grid's exact value in Num form; everything else as the
          // grid's display text.
          row.push_back(number ? Num(v.Value(r, c).AsDouble()) : v.DisplayText(r, c).toStdString());
        }
      }
      p.expected.push_back(row);
    }
  }

  const std::string out = dir.File("csv");
  // The profile lives in the test folder so that the conversion starts from a fresh profile and
  // needs no user's. ParseCsv reads what the filter options produce.
  const Ran converted = RunCommand(
      "cd " + Quote(dir.path().string()) + " && LC_ALL=C.UTF-8 " ORVANT_SOFFICE " --headless --norestore --nolockcheck" +
      " -env:UserInstallation=file://" + dir.File("profile") +
      " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false' --outdir " + Quote(out) +
      " region.xls area.xls grouped.xls country.xls region-book.xlsx");
  ASSERT_EQ(converted.code, 0) << converted.out;
  for (const Page& p : pages) {
    SCOPED_TRACE(p.file);
    const auto csv = ParseCsv(ReadText(out + "/" + p.file + ".csv"));
    // The first CSV line holds the band headers and is not compared. expected[0] is the column
    // headers and lines up with csv[1].
    ASSERT_EQ(csv.size(), p.expected.size() + 1) << "band headers, column headers, one line per record";
    for (std::size_t i = 0; i < p.expected.size(); ++i) {
      const std::vector<std::string>& want = p.expected[i];
      const std::vector<std::string>& got = csv[i + 1];
      ASSERT_GE(got.size(), want.size()) << "line " << i + 1;
      for (std::size_t c = 0; c < want.size(); ++c) {
        char* end = nullptr;
        const double expected = std::strtod(want[c].c_str(), &end);
        // A cell is compared as a number only if its whole expected text parses. It must also not
        // be on the header line, nor in a grouped page's indent column.
        const bool number = !want[c].empty() && end && *end == '\0' && i > 0 && !(p.grouped && c == 0);
        if (number) {
          // The tolerance is relative to the value: 1234.5 may differ by 1.2345e-6, and values
          // below 1 by 1e-9.
          EXPECT_NEAR(std::strtod(got[c].c_str(), nullptr), expected, 1e-9 * std::max(1.0, std::fabs(expected)))
              << "line " << i + 1 << " column " << c << ": " << got[c];
        } else {
          EXPECT_EQ(got[c], want[c]) << "line " << i + 1 << " column " << c;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// orvant-export

Ran Tool(const std::string& args) { return RunCommand(std::string("QT_QPA_PLATFORM=offscreen ") + ORVANT_EXPORT_TOOL + " " + args); }

TEST_F(GridExportFile, TheToolWritesWhatTheToolbarActionWrites) {
  TempDir dir;
  fs::create_directory(dir.File("tool"));
  fs::create_directory(dir.File("action"));
  // No extension is given, so the tool writes ".xls" and reports the path it wrote.
  const Ran run = Tool("--subject MAT --territory " + kZhmerynka + " --out " + Quote(dir.File("tool/Жмеринка")));
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find(dir.File("tool/Жмеринка.xls")), std::string::npos) << run.out;

  Show(kZhmerynka, "MAT");
  ExportThroughTheAction(dir.path().string(), QString::fromStdString(dir.File("action/Жмеринка")));
  ASSERT_EQ(g_errors, 0);
  const std::string tool = ReadText(dir.File("tool/Жмеринка.xls"));
  ASSERT_FALSE(tool.empty());
  // Both files come from the same page at the same window size, so they must be the same bytes.
  EXPECT_TRUE(tool == ReadText(dir.File("action/Жмеринка.xls"))) << "the same bytes from a window of the same size";
}

// --format, or the extension of --out, picks the format; the files are the action's.
TEST_F(GridExportFile, TheToolWritesTheFormatItIsAskedFor) {
  TempDir dir;
  fs::create_directory(dir.File("tool"));
  fs::create_directory(dir.File("action"));
  struct Case {
    std::string args;
    std::string written;
  };
  // The format name may be in any case. Without --format the extension of --out decides. An
  // extension in capitals that agrees with --format is kept as given. Without either, the file is
  // .xls.
  for (const Case& c : {Case{"--format csv --out " + Quote(dir.File("tool/a")), "tool/a.csv"},
                        Case{"--format XLSX --out " + Quote(dir.File("tool/b")), "tool/b.xlsx"},
                        Case{"--out " + Quote(dir.File("tool/c.xlsx")), "tool/c.xlsx"},
                        Case{"--out " + Quote(dir.File("tool/d.CSV")) + " --format csv", "tool/d.CSV"},
                        Case{"--out " + Quote(dir.File("tool/e")), "tool/e.xls"}}) {
    const Ran run = Tool("--subject MAT --territory " + kZhmerynka + " " + c.args);
    ASSERT_EQ(run.code, 0) << run.out;
    // One line per run: the path written and its row count, with no other output on stdout or
    // stderr.
    EXPECT_EQ(run.out, dir.File(c.written) + " (6 rows)\n") << "and nothing else on either output";
  }
  EXPECT_EQ(dir.Listing("tool"), (std::vector<std::string>{"a.csv", "b.xlsx", "c.xlsx", "d.CSV", "e.xls"}));

  Show(kZhmerynka, "MAT");
  ExportThroughTheAction(dir.path().string(), QString::fromStdString(dir.File("action/a.csv")));
  ExportThroughTheAction(dir.path().string(), QString::fromStdString(dir.File("action/b.xlsx")));
  ASSERT_EQ(g_errors, 0);
  // The CSVs must be byte for byte equal. The .xlsx files are compared by what openpyxl reads:
  // cells, styles, widths and heights.
  EXPECT_TRUE(ReadText(dir.File("tool/a.csv")) == ReadText(dir.File("action/a.csv")));
  const XlrdSheet tool = ReadWithOpenpyxl(dir.File("tool/b.xlsx"));
  const XlrdSheet action = ReadWithOpenpyxl(dir.File("action/b.xlsx"));
  ExpectSameCells(action, tool, false);
  EXPECT_EQ(tool.styles, action.styles);
  EXPECT_EQ(tool.colWidths, action.colWidths);
  EXPECT_EQ(tool.rowHeights, action.rowHeights);
}

// Without a runtime folder from the session, Qt's notice about it does not reach standard
// error: the program makes a private one.
TEST_F(GridExportFile, TheToolPrintsOnlyWhatItWrote) {
  TempDir dir;
  const std::string tmp = dir.File("tmp");
  fs::create_directory(tmp);
  // XDG_RUNTIME_DIR is removed, and TMPDIR points into the test folder, so the tool has to make
  // its runtime folder there.
  const Ran run = RunCommand("env -u XDG_RUNTIME_DIR TMPDIR=" + Quote(tmp) + " QT_QPA_PLATFORM=offscreen " +
                             ORVANT_EXPORT_TOOL + " --subject MAT --territory " + kZhmerynka + " --out " +
                             Quote(dir.File("page.xls")));
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, dir.File("page.xls") + " (6 rows)\n");
  // The same name the base tests expect: the temporary folder, "orvant-runtime-" and the effective
  // user id.
  const fs::path runtime = tmp + "/orvant-runtime-" + std::to_string(::geteuid());
  ASSERT_TRUE(fs::is_directory(runtime));
  EXPECT_EQ(fs::status(runtime).permissions() & fs::perms::all, fs::perms::owner_all) << "private to its user";
}

TEST_F(GridExportFile, TheToolWritesEveryAreaOfARegion) {
  TempDir dir;
  const std::string out = dir.File("new/Вінниччина");
  // The subject is given in lower case, and the output folder does not exist yet; the listing
  // below finds it with one file for each area.
  const Ran run = Tool("--subject ukr --all-areas-of " + kVinnytsia + " --out-dir " + Quote(out));
  ASSERT_EQ(run.code, 0) << run.out;

  // The names the save dialog proposes, area by area.
  std::vector<std::string> expected;
  // Each area whose parent is the region, in record order, with the name the save dialog proposes
  // for its page.
  for (int row = 0; row < dm_->mdRegions.RecordCount(); ++row) {
    if (dm_->mdRegions.GetValueAt(row, dm_->mdRegions.FieldByName("ParentID")).AsString() != kVinnytsia) continue;
    Show(dm_->mdRegions.GetValueAt(row, dm_->mdRegions.FieldByName("ID")).AsString(), "UKR");
    expected.push_back(form_->ProposedExportName().toStdString() + ".xls");
  }
  ASSERT_GT(expected.size(), 20u);
  std::vector<std::string> progress;
  for (const std::string& line : Lines(run.out))
    if (line.rfind("[", 0) == 0) progress.push_back(line);
  ASSERT_EQ(progress.size(), expected.size()) << run.out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Line i reads "[i+1/N] " and then the output folder and the area's file name, in the same
    // record order.
    const std::string prefix = "[" + std::to_string(i + 1) + "/" + std::to_string(expected.size()) + "] " + out + "/" + expected[i];
    EXPECT_EQ(progress[i].rfind(prefix, 0), 0u) << progress[i];
  }
  // The listing is sorted, so the expected names are sorted as well before comparing.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Listing("new/Вінниччина"), expected);
  const XlrdSheet first = ReadWithXlrd(dir.File("new/Вінниччина/" + expected.front()));
  EXPECT_EQ(first.Text(1, 0), "Назва");
}

// Stopped while a file is half written, the tool removes it on its way out. The test watches
// the folder, stops the tool the moment a temporary file appears, and terminates it there;
// a file finished before the stop took hold lets the tool go on to the next area.
TEST_F(GridExportFile, TheToolInterruptedLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string out = dir.File("out");
  fs::create_directory(out);
  // Close-on-exec, so the spawned tool does not inherit the watch.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);

  const std::string tool = ORVANT_EXPORT_TOOL;
  std::vector<std::string> args = {tool, "--subject", "UKR", "--all-areas-of", kVinnytsia, "--out-dir", out};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The tool's progress goes nowhere; its standard error stays the test's.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  std::string caught;
  int tries = 0;
  alignas(inotify_event) char buffer[4096];
  pollfd pfd{watch, POLLIN, 0};
  // Waits for creations until a temporary file is caught, or until 30 seconds pass with no event.
  while (caught.empty() && ::poll(&pfd, 1, 30000) > 0) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n && caught.empty();) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Each event is a fixed header followed by `len` bytes of name, padded, so the next event
      // starts after both.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const std::string name = event->len ? event->name : "";
      // Only the tool's temporary files, whose names start with ".orvant-", are of interest.
      if (name.rfind(".orvant-", 0) != 0) continue;
      ::kill(pid, SIGSTOP);
      ::waitpid(pid, nullptr, WUNTRACED);
      ++tries;
      // The file may already have been renamed into place before the stop took hold. If it is
      // still there, the tool stays stopped with the file half written; if not, the tool goes on.
      if (fs::exists(out + "/" + name)) {
        caught = name;
      } else {
        ::kill(pid, SIGCONT);
      }
    }
  }
  ::close(watch);
  // The number of stops is in the message and in the test's recorded properties.
  ASSERT_FALSE(caught.empty()) << "no temporary file seen in " << tries << " stops";
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  int status = 0;
  // SIGTERM is sent while the tool is stopped and delivered once SIGCONT lets it run.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The tool removes its temporary file and then ends by the same signal, not by exit.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ends by the signal, status " << status;
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_NE(e.path().filename().string().rfind(".orvant-", 0), 0u) << "left behind: " << e.path();
  // How many stops it took, kept in the test report.
  RecordProperty("stops", tries);
}

TEST_F(GridExportFile, TheToolRefusesWhatItCannotDo) {
  TempDir dir;
  // An existing target with a lock file next to it, which the tool must refuse and leave
  // untouched.
  WriteText(dir.File("page.xls"), "old");
  WriteText(dir.File(".~lock.page.xls#"), "lock");
  fs::create_directory(dir.File("sub"));
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  // Code 2 is for arguments the tool refuses before writing; code 1 for a save that failed.
  for (const Case& c : {
           Case{"--subject XYZ --territory " + kZhmerynka + " --out x", 2, "unknown subject XYZ"},
           Case{"--subject MAT --territory 0599999999 --out x", 2, "unknown territory 0599999999"},
           Case{"--subject MAT --all-areas-of " + kZhmerynka + " --out-dir x", 2, "unknown region " + kZhmerynka},
           Case{"--subject MAT --territory " + kZhmerynka, 2, "--territory and --out go together"},
           Case{"--territory " + kZhmerynka + " --out x", 2, "--subject is required"},
           Case{"--subject MAT --territory " + kZhmerynka + " --out " + Quote(dir.File("page")), 1,
                "page.xls: Помилка збереження даних! Можливо файл вже відкритий в Excel!"},
           Case{"--subject MAT --territory " + kZhmerynka + " --out " + Quote(dir.File("missing/page")), 1,
                "missing/page.xls: Помилка збереження даних!"},
           Case{"--subject MAT --territory " + kZhmerynka + " --out " + Quote(dir.File("sub/")), 2,
                "sub/ is a folder; give a file name"},
           Case{"--subject MAT --territory " + kZhmerynka + " --out " + Quote(dir.File("sub")), 2, "sub is a folder"},
           Case{"--subject MAT --territory " + kZhmerynka + " --out x --format pdf", 2,
                "--format takes xls, xlsx or csv, not pdf"},
           Case{"--subject MAT --territory " + kZhmerynka + " --out x.xlsx --format csv", 2,
                "x.xlsx ends with the extension of another format than --format csv"},
       }) {
    SCOPED_TRACE(c.args);
    const Ran run = Tool(c.args);
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
  // None of the cases changed the locked target.
  EXPECT_EQ(ReadText(dir.File("page.xls")), "old");
  // "sub/" must not be taken as a file called ".xls" inside the folder.
  EXPECT_TRUE(fs::is_empty(dir.File("sub"))) << "no hidden \".xls\" in the folder";

  // A folder it may not write into; as root, the tool runs as "nobody" for this.
  TempDir readOnly;
  WriteText(readOnly.File("page.xls"), "old");
  MakeReadOnlyForNobody(readOnly);
  // As root the tool is started as uid 65534, the folder's owner, because root would write anyway.
  const std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const Ran denied = RunCommand(std::string("QT_QPA_PLATFORM=offscreen HOME=/tmp ") + as + ORVANT_EXPORT_TOOL +
                                " --subject MAT --territory " + kZhmerynka + " --out " + Quote(readOnly.File("page")));
  EXPECT_EQ(denied.code, 1) << denied.out;
  EXPECT_NE(denied.out.find("page.xls: Помилка збереження даних!"), std::string::npos) << denied.out;
  // The message carries the system's own reason for the failure.
  EXPECT_NE(denied.out.find("Permission denied"), std::string::npos) << denied.out;
  EXPECT_EQ(ReadText(readOnly.File("page.xls")), "old");
  EXPECT_EQ(readOnly.Listing(), std::vector<std::string>{"page.xls"});

  const Ran help = Tool("--help");
  EXPECT_EQ(help.code, 0);
  // The help names the window size the tool uses, the same as kWindowWidth x kWindowHeight.
  EXPECT_NE(help.out.find("1280 x 800"), std::string::npos) << help.out;
}

} // namespace
