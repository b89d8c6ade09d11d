// orvant-export: writes subject pages of the browser to .xls or .xlsx workbooks or CSV files
// without showing it.
//
//   orvant-export --subject MAT --territory 0510300000 --out FILE [--format xls|xlsx|csv]
//   orvant-export --subject MAT --all-areas-of 0500000000 --out-dir DIR [--format ...]
//
// It builds the browser's main window offscreen, at the fixed size given in the help, focuses
// the territory, opens the subject's page and runs the export action's steps after the save
// dialog with the chosen name and format: the files equal those the action writes from a
// window of that size.
#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/datamodule.h"
#include "app/error_dialog.h"
#include "base/runtime_dir.h"
#include "base/temp_files.h"
#include "base/version.h"
#include "browser/export_formats.h"
#include "browser/main_form.h"
#include "controls/grid_view.h"
#include "controls/tree_list.h"
#include "export/grid_export.h"
#include "program/export_action.h"
#include "program/program.h"

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

constexpr int kExitExport = 1;  // a file was not written, or the tables did not load
constexpr int kExitUsage = 2;   // bad arguments, unknown subject or territory

void PrintHelp(std::FILE* to) {
  std::fprintf(to,
               "Usage:\n"
               "  orvant-export --subject CODE --territory TERRITORY --out FILE [--format FORMAT]\n"
               "  orvant-export --subject CODE --all-areas-of REGION --out-dir DIR [--format FORMAT]\n"
               "\n"
               "Writes the page of a subject, as the browser shows it for a territory, to an .xls or\n"
               "an .xlsx workbook or a CSV file, through the browser's own export action. The window\n"
               "is built offscreen at %d x %d pixels; column widths and row heights follow that size.\n"
               "\n"
               "  --subject CODE         UKR UHT MAT PHY CHM BIO GEO ENG FRE GER SPA RUS WHT WLT\n"
               "  --territory CODE       ten-digit territory code: 0000000000 (the country, headers\n"
               "                         only), a region (0500000000) or an area (0510300000)\n"
               "  --out FILE             the file to write; the format's extension is added unless\n"
               "                         FILE ends with it\n"
               "  --all-areas-of REGION  one file for every area of the region, named as the save\n"
               "                         dialog proposes (\"Математика Вінницька область, м.Жмеринка.xls\")\n"
               "  --out-dir DIR          where those files go (made when missing)\n"
               "  --format FORMAT        xls (the default), xlsx, or csv (UTF-8, \";\" between cells,\n"
               "                         decimal comma); without it, the extension of --out decides\n"
               "  --help, --version      this text, or the version\n"
               "\n"
               "Exit codes: 0 written, 1 a file could not be written, 2 bad arguments or an\n"
               "unknown subject or territory.\n",
               kWindowWidth, kWindowHeight);
}

// The message and the help on standard error; returns the exit code.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "orvant-export: %s\n\n", message.c_str());
  PrintHelp(stderr);
  return kExitUsage;
}

[[noreturn]] void Usage(const std::string& message) { std::exit(UsageError(message)); }

struct Options {
  std::string subject;
  std::string territory;
  std::string out;
  std::string region;
  std::string outDir;
  std::string formatName;
  browser::TExportFormat format = browser::TExportFormat::Xls;
};

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp(stdout);
      std::exit(0);
    }
    if (arg == "--version") {
      std::printf("%s\n", base::VersionLine("orvant-export").c_str());
      std::exit(0);
    }
    std::string* target = arg == "--subject"        ? &o.subject
                          : arg == "--territory"    ? &o.territory
                          : arg == "--out"          ? &o.out
                          : arg == "--all-areas-of" ? &o.region
                          : arg == "--out-dir"      ? &o.outDir
                          : arg == "--format"       ? &o.formatName
                                                    : nullptr;
    if (!target) Usage("unknown option " + arg);
    if (i + 1 >= argc) Usage(arg + " needs a value");
    *target = argv[++i];
  }
  if (o.subject.empty()) Usage("--subject is required");
  const bool single = !o.territory.empty() || !o.out.empty();
  const bool batch = !o.region.empty() || !o.outDir.empty();
  if (single == batch) Usage("give either --territory and --out, or --all-areas-of and --out-dir");
  if (single && (o.territory.empty() || o.out.empty())) Usage("--territory and --out go together");
  if (batch && (o.region.empty() || o.outDir.empty())) Usage("--all-areas-of and --out-dir go together");
  // A folder would get a file named only by its extension, which hides it (".xls").
  if (single && (o.out.back() == '/' || IsFolder(o.out)))
    Usage("--out " + o.out + " is a folder; give a file name, or write one file per area with --out-dir");

  if (!o.formatName.empty()) {
    const auto named = browser::ExportFormatOfExtension(o.formatName);
    if (!named) Usage("--format takes xls, xlsx or csv, not " + o.formatName);
    o.format = *named;
    const auto byName = browser::ExportFormatOfFileName(o.out);
    if (single && byName && *byName != o.format)
      Usage("--out " + o.out + " ends with the extension of another format than --format " + o.formatName);
  } else if (single) {
    o.format = browser::ExportFormatOfFileName(o.out).value_or(browser::TExportFormat::Xls);
  }
  return o;
}

std::string g_lastMessage;
int RecordMessage(const std::string& text) {
  g_lastMessage = text;
  return 1;
}

// A message of the program on one line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class Exporter {
public:
  Exporter(app::TDataM& dm, browser::TMainForm& form) : dm_(dm), form_(form) {
    // The action's own export function; the cause of a failure is kept for the message.
    form_.SetExportFunction([this, inner = program::GridExportFunction(form_)](const QString& file, int page,
                                                                               browser::TExportFormat format) {
      try {
        inner(file, page, format);
      } catch (const std::exception& e) {
        cause_ = e.what();
        throw;
      }
    });
  }

  // The territory's row in the territory table, or nothing.
  std::optional<int> TerritoryRow(const std::string& code) const {
    const int recNo = dm_.mdRegions.GetRecNoByFieldValue(memdata::Variant(code), "ID");
    if (recNo <= 0) return std::nullopt;
    return recNo - 1;
  }

  std::string Field(int row, const char* name) const {
    return dm_.mdRegions.GetValueAt(row, dm_.mdRegions.FieldByName(name)).AsString();
  }

  // The areas of a region in the order of the territory table.
  std::vector<std::string> AreasOf(const std::string& region) const {
    std::vector<std::string> areas;
    for (int row = 0; row < dm_.mdRegions.RecordCount(); ++row)
      if (Field(row, "ParentID") == region) areas.push_back(Field(row, "ID"));
    return areas;
  }

  void Show(int territoryRow, int page) {
    form_.Tree()->SetFocusedRow(territoryRow);
    Settle();
    form_.Pages()->setCurrentIndex(page);
    Settle();
  }

  QString ProposedName() const { return form_.ProposedExportName(); }
  int Rows(int page) const { return form_.GridView(page)->DataRowCount(); }

  // The toolbar's action past its save dialog, with `chosen` and `format` as the answer;
  // true when written. The window's remembered folder stays as the user left it.
  bool Export(const QString& chosen, browser::TExportFormat format) {
    g_lastMessage.clear();
    cause_.clear();
    form_.ExportActivePage(chosen, format);
    return g_lastMessage.empty();
  }

  std::string Failure(const std::string& file) const {
    std::string text = file + ": " + OneLine(g_lastMessage);
    if (!cause_.empty()) text += " (" + cause_ + ")";
    return text;
  }

private:
  app::TDataM& dm_;
  browser::TMainForm& form_;
  std::string cause_;
};

} // namespace

int main(int argc, char** argv) {
  base::RemoveTempFilesOnInterrupt();
  const Options options = Parse(argc, argv);
  const std::string extension(browser::ExportFormatEntry(options.format).extension);
  std::string subjectCode = options.subject;
  for (char& c : subjectCode)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const catalogue::SubjectEntry* subject = catalogue::SubjectByCode(subjectCode);
  if (!subject) Usage("unknown subject " + options.subject);

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  base::EnsureRuntimeDir();
  QApplication application(argc, argv);
  program::PrepareApplication(application);
  // Messages go to standard error, not into dialogs nobody sees.
  app::SetErrorDlg(&RecordMessage);
  app::TDataM dm;
  browser::TMainForm form(dm);
  // From here on every way out returns, so that the window and the application are torn down.
  const bool loaded = form.FormCreate();
  QApplication::restoreOverrideCursor();
  if (!loaded) {
    std::fprintf(stderr, "orvant-export: %s\n", OneLine(g_lastMessage).c_str());
    return kExitExport;
  }
  program::ConnectExport(form);
  Exporter exporter(dm, form);
  form.resize(kWindowWidth, kWindowHeight);
  form.show();
  Settle();

  if (!options.territory.empty()) {
    const std::optional<int> row = exporter.TerritoryRow(options.territory);
    if (!row) return UsageError("unknown territory " + options.territory);
    exporter.Show(*row, subject->pageIndex);
    const QString chosen = QString::fromStdString(options.out);
    const std::string written = cx::cxApplyFileExtension(options.out, extension);
    if (!exporter.Export(chosen, options.format)) {
      std::fprintf(stderr, "orvant-export: %s\n", exporter.Failure(written).c_str());
      return kExitExport;
    }
    std::printf("%s (%d rows)\n", written.c_str(), exporter.Rows(subject->pageIndex));
    return 0;
  }

  const std::optional<int> regionRow = exporter.TerritoryRow(options.region);
  if (!regionRow || exporter.Field(*regionRow, "ParentID") != catalogue::kCountryId)
    return UsageError("unknown region " + options.region);
  const std::vector<std::string> areas = exporter.AreasOf(options.region);
  const QString dir = QString::fromStdString(options.outDir);
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "orvant-export: cannot make the folder %s\n", options.outDir.c_str());
    return kExitExport;
  }
  int failed = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    exporter.Show(*exporter.TerritoryRow(areas[i]), subject->pageIndex);
    const QString chosen = QDir(dir).filePath(exporter.ProposedName());
    const std::string written = cx::cxApplyFileExtension(chosen.toStdString(), extension);
    if (exporter.Export(chosen, options.format)) {
      std::printf("[%zu/%zu] %s (%d rows)\n", i + 1, areas.size(), written.c_str(), exporter.Rows(subject->pageIndex));
    } else {
      std::printf("[%zu/%zu] %s: not written\n", i + 1, areas.size(), written.c_str());
      std::fprintf(stderr, "orvant-export: %s\n", exporter.Failure(written).c_str());
      ++failed;
    }
    std::fflush(stdout);
  }
  if (failed > 0) {
    std::fprintf(stderr, "orvant-export: %d of %zu files not written\n", failed, areas.size());
    return kExitExport;
  }
  return 0;
}
