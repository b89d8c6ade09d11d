// The maintenance window and orvant-generate against a real database server: a throwaway
// PostgreSQL holding the sample exam database, reached through unixODBC and psqlODBC. The
// tables they write must be the sample tables built into the program.
#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "tests/common/temp_dir.h"
#include "generator/dataset_model.h"
#include "generator/generate_form.h"
#include "generator/generate_settings.h"
#include "memdata/codepage.h"
#include "memdata/memdataset.h"
#include "tests/generator/message_boxes.h"
#include "tests/generator/pg_sandbox.h"

using namespace generator;
using namespace memdata;
namespace fs = std::filesystem;

namespace {

// Name under which the run's odbcinst.ini registers psqlODBC; each GeneratorE2E test stores it as
// the window's driver setting, and Generate passes it as --driver.
const char* const kDriverName = "ORVANT PostgreSQL";
const char* const kDatabase = "exam";
const char* const kUser = "exam_reader";
// Characters that end or open attributes of a connection string.
const char* const kPassword = "ex;am{pa}}ss=1";

// One in-use subject. id is its SubjID, which is sent to the gate table and appears in failure
// texts. code builds the file names md<code>.dat and md<code>_A.dat and their script lines. name
// is the text that ends each success message.
struct Subject {
  int id;
  const char* code;
  const char* name;
};

// The subjects in use in the sample database, in SubjID order.
const Subject kInUse[] = {
    {1, "UKR", "Українська мова та література"}, {2, "UHT", "Історія України"}, {3, "MAT", "Математика"},
    {4, "WHT", "Всесвітня історія"},             {5, "PHY", "Фізика"},          {6, "CHM", "Хімія"},
    {7, "BIO", "Біологія"},                      {8, "GEO", "Географія"},       {10, "ECO", "Економіка"},
    {11, "JUR", "Правознавство"},                {12, "ENG", "Англійська мова"}, {13, "FRE", "Французька мова"},
    {14, "GER", "Німецька мова"},                {15, "SPA", "Іспанська мова"}, {16, "RUS", "Російська мова"},
    {17, "WLT", "Світова література"},
};

// Set only between ServerEnvironment::SetUp and TearDown. ServerField and Sql dereference it, so
// they may be called only from inside a test.
pgsandbox::PgSandbox* g_server = nullptr;

// Starts one database server for the whole test program, loads the sample exam database into it
// and points unixODBC at a driver file made for this run.
class ServerEnvironment : public testing::Environment {
public:
  void SetUp() override {
    // The sandbox is built from a server binary folder that the build defines; destroying it in
    // TearDown stops the server.
    server_ = std::make_unique<pgsandbox::PgSandbox>(ORVANT_PG_BINDIR);
    // The database and its login are created first, and the sample script then runs as that login.
    // The login's password holds ";", "{", "}" and "=", so every connection in the tests goes
    // through the quoting of connection strings.
    server_->CreateDatabase(kDatabase, kUser, kPassword);
    server_->RunScript(kDatabase, kUser, kPassword, ORVANT_SAMPLE_EXAM_PGSQL);
    // The driver is registered for this run only, not in /etc.
    char tmpl[] = "/tmp/generator-odbc-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the template is a writable array
    // rather than a string literal.
    odbcDir_ = mkdtemp(tmpl);
    // Two driver sections: psqlODBC under kDriverName for the real connections, and FreeTDS under
    // its own name for the FreeTds test, whose parameters keep the default driver.
    std::ofstream(odbcDir_ + "/odbcinst.ini") << "[" << kDriverName << "]\nDriver=" << ORVANT_PSQLODBC_DRIVER << "\n"
                                              << "[FreeTDS]\nDriver=" << ORVANT_FREETDS_DRIVER << "\n";
    // ODBCSYSINI makes unixODBC read odbcinst.ini from the temporary folder. It is set before any
    // connection is opened, and child processes started by QProcess inherit it through the system
    // environment.
    setenv("ODBCSYSINI", odbcDir_.c_str(), 1);
    // Published only after the server and the driver file are ready.
    g_server = server_.get();
  }
  void TearDown() override {
    // Cleared before the server is destroyed, so nothing sees a pointer to a stopped sandbox.
    g_server = nullptr;
    server_.reset();
    std::error_code ec;
    // The error_code overload does not throw, so a leftover folder cannot turn teardown into a
    // failure.
    fs::remove_all(odbcDir_, ec);
  }

private:
  std::unique_ptr<pgsandbox::PgSandbox> server_;
  std::string odbcDir_;
};

// Registering during static initialisation puts the environment in place before the tests run.
// Google Test takes ownership of the object and deletes it.
[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ServerEnvironment);

std::string ServerField() { return "127.0.0.1," + std::to_string(g_server->Port()); }

// Every statement runs in the sample database as the test login, so the changes a test makes are
// visible to the window and to the command-line generator.
void Sql(const std::string& sql) { g_server->Sql(kDatabase, kUser, kPassword, sql); }

// Undoes a change to the sample database at the end of a test, however it ends.
class DatabaseChange {
public:
  // The change runs in the constructor. If it throws, the object never finishes constructing, so
  // its destructor, and with it the undo, does not run for a change that never happened.
  DatabaseChange(const std::string& change, std::string undo) : undo_(std::move(undo)) { Sql(change); }
  ~DatabaseChange() {
    // An exception leaving a destructor would terminate the program, above all while an earlier
    // failure is unwinding; a failed undo is recorded as a test failure instead.
    try {
      Sql(undo_);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // Not copyable, so each undo runs once.
  DatabaseChange(const DatabaseChange&) = delete;
  DatabaseChange& operator=(const DatabaseChange&) = delete;

private:
  std::string undo_;
};

using testing_support::TempDir;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits on CR LF only. "a\r\nb\r\n" gives {"a","b"} with start ending at 6, the text's size.
// "a\r\nb" gives {"a"}, leaves start at 3 against a size of 4, and the check below fails.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t eol; (eol = text.find("\r\n", start)) != std::string::npos; start = eol + 2)
    lines.push_back(text.substr(start, eol - start));
  EXPECT_EQ(start, text.size()) << "the script does not end in CR LF";
  return lines;
}

std::string Sample(const std::string& file) { return std::string(ORVANT_SAMPLE_TABLES_DIR) + "/" + file; }

// The fields come from the file's own descriptors before the records are loaded, because loading
// needs the fields to be in place.
std::unique_ptr<TdxMemData> LoadTable(const std::string& path) {
  auto t = std::make_unique<TdxMemData>();
  t->CreateFieldsFromBinaryFile(path);
  t->LoadFromBinaryFile(path);
  return t;
}

// The sample tables are read once for every comparison.
TdxMemData& SampleTable(const std::string& path) {
  // Kept for the whole test program and keyed by path. Entries are never removed, so the returned
  // references stay valid across tests.
  static std::map<std::string, std::unique_ptr<TdxMemData>> loaded;
  auto& table = loaded[path];
  if (!table) table = LoadTable(path);
  return *table;
}

// Same fields (names, types, widths) in the same order and the same rows with the same
// values; decimals compare by value.
void ExpectSameTable(const std::string& written, const std::string& reference) {
  // ASSERT_* leave only this function, and the trace names the written file in every failure the
  // function reports.
  SCOPED_TRACE(written);
  ASSERT_TRUE(fs::exists(written));
  auto a = LoadTable(written);
  TdxMemData* b = &SampleTable(reference);
  ASSERT_EQ(a->FieldCount(), b->FieldCount());
  for (int f = 0; f < a->FieldCount(); ++f) {
    EXPECT_EQ(a->Field(f)->FieldName(), b->Field(f)->FieldName());
    EXPECT_EQ(a->Field(f)->DataType(), b->Field(f)->DataType()) << a->Field(f)->FieldName();
    EXPECT_EQ(a->Field(f)->Size(), b->Field(f)->Size()) << a->Field(f)->FieldName();
  }
  // Row contents are compared only when the layout and the row counts agree, so values are always
  // read from matching fields.
  ASSERT_EQ(a->RecordCount(), b->RecordCount());
  for (int row = 0; row < a->RecordCount(); ++row) {
    for (int f = 1; f < a->FieldCount(); ++f) {
      const Variant x = a->GetValueAt(row, *a->Field(f));
      const Variant y = b->GetValueAt(row, *b->Field(f));
      if (!(x == y)) {
        ADD_FAILURE() << "row " << row << ", " << a->Field(f)->FieldName() << ": " << x.AsString() << " against "
                      << y.AsString();
        // Stops at the first differing value, so one wrong column does not report every row.
        return;
      }
    }
  }
}

// A table with no rows laid out as a sample table is.
void ExpectEmptyTableLike(const std::string& written, const std::string& reference) {
  SCOPED_TRACE(written);
  ASSERT_TRUE(fs::exists(written));
  auto a = LoadTable(written);
  TdxMemData* b = &SampleTable(reference);
  // EXPECT rather than ASSERT, so a table that wrongly holds rows still has its layout checked.
  EXPECT_EQ(a->RecordCount(), 0);
  ASSERT_EQ(a->FieldCount(), b->FieldCount());
  for (int f = 0; f < a->FieldCount(); ++f) {
    EXPECT_EQ(a->Field(f)->FieldName(), b->Field(f)->FieldName());
    EXPECT_EQ(a->Field(f)->DataType(), b->Field(f)->DataType());
    EXPECT_EQ(a->Field(f)->Size(), b->Field(f)->Size());
  }
}

// The bytes are the contract (the browser embeds these files): a change of the decimal
// layout or of a declared width must show here even when every value still compares equal.
// When the bytes differ, the table comparison says where.
void ExpectSameBytes(const std::string& written, const std::string& reference) {
  SCOPED_TRACE(written);
  ASSERT_TRUE(fs::exists(written));
  // Equal bytes settle it at once. Otherwise one failure names the reference, and ExpectSameTable
  // then reports the first field or value that differs.
  if (ReadAll(written) == ReadAll(reference)) return;
  ADD_FAILURE() << "differs from " << reference;
  ExpectSameTable(written, reference);
}

// The bytes of a table with no rows laid out as a sample table is: its header alone.
std::string EmptyTableBytesLike(const std::string& reference) {
  // Fields taken from the reference file and opened with no records: saving this gives the bytes
  // the writer must produce for a subject with no results.
  TdxMemData t;
  t.CreateFieldsFromBinaryFile(reference);
  t.Open();
  TMemoryStream out;
  t.SaveToStream(out);
  const auto& bytes = out.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

void ExpectAllTables(const std::string& dir) {
  // Region and school-type tables are compared byte for byte with the sample files.
  EXPECT_EQ(ReadAll(dir + "/mdRegions.DAT"), ReadAll(Sample("mdRegions.DAT")));
  EXPECT_EQ(ReadAll(dir + "/mdSCType.dat"), ReadAll(Sample("mdSCType.dat")));
  for (const Subject& s : kInUse) {
    const std::string school = std::string("md") + s.code + ".dat";
    const std::string area = std::string("md") + s.code + "_A.dat";
    // Whether the sample file exists decides the check. A subject without one must produce tables
    // shaped like the UKR tables, checked both field by field and as exact header bytes.
    if (fs::exists(Sample(school))) {
      ExpectSameBytes(dir + "/" + school, Sample(school));
      ExpectSameBytes(dir + "/" + area, Sample(area));
    } else {
      // ECO and JUR are in use but nobody sat them.
      ExpectEmptyTableLike(dir + "/" + school, Sample("mdUKR.dat"));
      ExpectEmptyTableLike(dir + "/" + area, Sample("mdUKR_A.dat"));
      EXPECT_EQ(ReadAll(dir + "/" + school), EmptyTableBytesLike(Sample("mdUKR.dat"))) << school;
      EXPECT_EQ(ReadAll(dir + "/" + area), EmptyTableBytesLike(Sample("mdUKR_A.dat"))) << area;
    }
  }
}

// The script lines of one run of the four exports, in the order the files are written.
std::vector<std::string> ScriptLinesOfAFullRun() {
  // Regions, then types, then every school table, then every area table: the order of the clicks
  // Button1, Button3, Button2, Button4. With 16 subjects this is 34 lines.
  std::vector<std::string> lines = {"mdRegions RCDATA mdRegions.dat", "mdSCType RCDATA mdSCType.dat"};
  for (const Subject& s : kInUse) lines.push_back(std::string("md") + s.code + " RCDATA md" + s.code + ".dat");
  for (const Subject& s : kInUse) lines.push_back(std::string("md") + s.code + "_A RCDATA md" + s.code + "_A.dat");
  return lines;
}

// One text per in-use subject in kInUse order. The prefix is joined directly to the name, so
// callers pass it with its trailing space.
std::vector<std::string> SubjectMessages(const char* prefix) {
  std::vector<std::string> texts;
  for (const Subject& s : kInUse) texts.push_back(std::string(prefix) + s.name);
  return texts;
}

struct Ran {
  // -1 until the process result is filled in.
  int code = -1;
  std::string out, err;
};

// orvant-generate against the test server with the test's driver and password.
Ran Generate(const QStringList& more, const char* user = kUser) {
  QProcess cli;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANT_DB_PASSWORD", QString::fromUtf8(kPassword));
  cli.setProcessEnvironment(env);
  cli.start(ORVANT_GENERATE_EXE, QStringList{"--server", QString::fromStdString(ServerField()), "--database", kDatabase,
                                             "--user", QString::fromUtf8(user), "--driver", kDriverName} +
                                     more);
  // Ten minutes, enough for a full run of every export; a run that outlasts it is reported, and
  // the results are still collected.
  if (!cli.waitForFinished(600000)) ADD_FAILURE() << "orvant-generate did not finish";
  return {cli.exitCode(), cli.readAllStandardOutput().toStdString(), cli.readAllStandardError().toStdString()};
}

template <class W>
W* Child(QWidget& form, const char* name) {
  // Searches the form's children recursively by object name. A missing control is recorded as a
  // failure, and null is returned to the caller.
  W* w = form.findChild<W*>(QString::fromLatin1(name));
  if (!w) ADD_FAILURE() << "no control " << name;
  return w;
}

class GeneratorE2E : public testing::Test {
protected:
  void SetUp() override {
    // The user settings are wiped for every test, so a driver name changed by one test, such as
    // the unknown driver below, never reaches the next. sync stores the values before a form reads
    // them.
    auto settings = OpenUserSettings();
    settings->clear();
    settings->setValue("generator/OdbcDriver", kDriverName);
    settings->sync();
  }

  // Fills the connection fields and the output folder as a user would type them; tests pass a
  // different password to exercise a refused login.
  std::unique_ptr<TGenerateForm> NewForm(const std::string& outFolder, const char* password = kPassword) {
    auto form = std::make_unique<TGenerateForm>();
    Child<QLineEdit>(*form, "edServer")->setText(QString::fromStdString(ServerField()));
    Child<QLineEdit>(*form, "edBase")->setText(kDatabase);
    Child<QLineEdit>(*form, "edUser")->setText(kUser);
    Child<QLineEdit>(*form, "edPassword")->setText(QString::fromUtf8(password));
    Child<TFolderEdit>(*form, "deOut")->setText(QString::fromStdString(outFolder));
    return form;
  }

  static std::vector<std::string> Click(TGenerateForm& form, const char* button, MessageBoxAnswerer& answers) {
    // Cleared first, so the returned texts belong to this click alone. Tests that read Boxes()
    // afterwards see only the boxes of their latest click, indexed from 0.
    answers.Clear();
    Child<QPushButton>(form, button)->click();
    return answers.Texts();
  }

  // The script is named after the running executable, with ".RC" appended.
  static std::string ScriptOf(const TempDir& dir) { return dir / (ExecutableFileName() + ".RC"); }
};

TEST_F(GeneratorE2E, WindowRebuildsTheSampleTablesAndAppendsTheScriptOnEveryRun) {
  TempDir dir;
  auto form = NewForm(dir.path());  // no trailing "/": the window adds it
  // Ticked, so every export appends its lines to the script; the test checks that two runs give
  // the full list twice.
  Child<QCheckBox>(*form, "cbAddToRC")->setChecked(true);
  MessageBoxAnswerer answers;

  // While a procedure runs the window keeps handling events, shows the wait cursor, marks the
  // subject being worked on in its grid and lets nothing else start. The first run proves it
  // without depending on timing: each subject's procedure waits until the window, handling
  // events meanwhile, has seen its subject marked and opened a gate for exactly that subject.
  // Were the window frozen, or the wrong subject marked, the procedure would give up after
  // a minute with an error instead.
  std::vector<std::string> events;
  // Row indexes already gated, so each subject's gate opens once even though the timer keeps
  // firing while that procedure runs.
  std::set<int> opened;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    // Acts only while a run is in progress, no message box is up and the wait cursor shows. The
    // timer fires only when the window processes events, so every gate this opens shows that the
    // window kept handling events during the procedure.
    if (!form->Busy() || QApplication::activeModalWidget() || !cursor || cursor->shape() != Qt::WaitCursor) return;
    auto* model = qobject_cast<TDataSetTableModel*>(Child<QTableView>(*form, "DBGrid1")->model());
    if (!model || model->rowCount() == 0) return;
    const int row = model->CurrentRow();
    // The grid's current row is mapped onto kInUse, which relies on the grid listing the subjects
    // in SubjID order.
    if (row < 0 || row >= static_cast<int>(std::size(kInUse)) || opened.count(row)) return;
    for (const char* button : {"Button1", "Button2", "Button3", "Button4"})
      EXPECT_FALSE(Child<QPushButton>(*form, button)->isEnabled()) << button;
    // The number of boxes shown so far is recorded, so the expected list below can require that
    // subject i is marked after exactly i success messages.
    events.push_back(std::string("working on ") + kInUse[row].code + " after " + std::to_string(answers.Boxes().size()) +
                     " messages");
    opened.insert(row);
    // Opens the gate with the subject's SubjID, not the row index; the replacement procedure polls
    // for exactly that value.
    Sql("INSERT INTO dbo.e2e_gate VALUES (" + std::to_string(kInUse[row].id) + ")");
  });
  // A 5 ms interval keeps the wait between a subject being marked and its gate opening short
  // against the procedure's polling.
  watch.start(5);

  std::map<std::string, std::string> firstRun;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    EXPECT_EQ(Click(*form, "Button1", answers), std::vector<std::string>{"Експортовано дерево регіонів "});
    EXPECT_EQ(Click(*form, "Button3", answers), std::vector<std::string>{"Експортовано типи шкіл "});
    if (run == 1) {
      // The real procedure is renamed and wrapped. The wrapper polls the gate table up to 6000
      // times at 0.01 s, about a minute, then raises an error naming the subject, and otherwise
      // returns the real rows. The change is undone when this block ends.
      DatabaseChange gate(
          "CREATE TABLE dbo.e2e_gate (gated integer);"
          "ALTER FUNCTION dbo.sp_AnalInfoBySubj(integer) RENAME TO sp_AnalInfoBySubj_Real;"
          "CREATE FUNCTION dbo.sp_AnalInfoBySubj(Subj integer) RETURNS SETOF dbo.AnalInfoBySubjRow LANGUAGE plpgsql AS $$"
          " BEGIN FOR i IN 1..6000 LOOP"
          "   EXIT WHEN EXISTS (SELECT 1 FROM dbo.e2e_gate g WHERE g.gated = Subj); PERFORM pg_sleep(0.01); END LOOP;"
          " IF NOT EXISTS (SELECT 1 FROM dbo.e2e_gate g WHERE g.gated = Subj) THEN"
          "   RAISE EXCEPTION 'the window never marked subject % while its procedure ran', Subj; END IF;"
          " RETURN QUERY SELECT * FROM dbo.sp_AnalInfoBySubj_Real(Subj); END $$",
          "DROP FUNCTION dbo.sp_AnalInfoBySubj(integer);"
          "ALTER FUNCTION dbo.sp_AnalInfoBySubj_Real(integer) RENAME TO sp_AnalInfoBySubj;"
          "DROP TABLE dbo.e2e_gate");
      EXPECT_EQ(Click(*form, "Button2", answers), SubjectMessages("Експортовано по школам "));
      // Stopped before the gate table is dropped at the end of the block, so the timer never
      // inserts into a table that no longer exists.
      watch.stop();
      // Subject by subject: marked and worked on while the messages of the ones before it
      // had been shown, and its own message only after.
      std::vector<std::string> expected;
      for (std::size_t i = 0; i < std::size(kInUse); ++i)
        expected.push_back(std::string("working on ") + kInUse[i].code + " after " + std::to_string(i) + " messages");
      // 16 entries, one per subject: "working on UKR after 0 messages" up to "working on WLT after
      // 15 messages".
      EXPECT_EQ(events, expected);
    } else {
      EXPECT_EQ(Click(*form, "Button2", answers), SubjectMessages("Експортовано по школам "));
    }
    EXPECT_EQ(Click(*form, "Button4", answers), SubjectMessages("Експортовано по районам "));
    // Only Button4's boxes are here, because Click clears the answerer.
    for (const ShownBox& box : answers.Boxes()) {
      EXPECT_EQ(box.title, "ОРВАНТ 2014");
      EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    }
    if (run == 1) {
      ExpectAllTables(dir.path());
      // Everything the first run wrote is kept, keyed by path, including the script.
      for (const auto& entry : fs::directory_iterator(dir.path())) firstRun[entry.path()] = ReadAll(entry.path());
    } else {
      // The second run rewrites the same tables.
      for (const auto& [path, bytes] : firstRun) {
        // Skipped because the second run appends to the script rather than rewriting it; the
        // script is checked as a whole below.
        if (path.ends_with(".RC")) continue;
        EXPECT_TRUE(ReadAll(path) == bytes) << path;
      }
    }
  }

  auto* model = Child<QTableView>(*form, "DBGrid1")->model();
  // After the runs the grid lists all 16 subjects; column 1 holds the subject name, and row 2 is
  // MAT, the third subject.
  EXPECT_EQ(model->rowCount(), static_cast<int>(std::size(kInUse)));
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString().toLower(), QStringLiteral("subjname"));
  EXPECT_EQ(model->index(2, 1).data().toString(), QStringLiteral("Математика"));

  std::vector<std::string> expected = ScriptLinesOfAFullRun();
  const std::vector<std::string> once = expected;
  // Two ticked runs give the full list twice: 68 lines.
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(Lines(ReadAll(ScriptOf(dir))), expected);

  // Unticked, the files are written and the script is left alone.
  Child<QCheckBox>(*form, "cbAddToRC")->setChecked(false);
  // Removed first, so the equal bytes below prove that the unticked export wrote the file again.
  fs::remove(dir / "mdSCType.dat");
  EXPECT_EQ(Click(*form, "Button3", answers), std::vector<std::string>{"Експортовано типи шкіл "});
  EXPECT_EQ(ReadAll(dir / "mdSCType.dat"), ReadAll(Sample("mdSCType.dat")));
  // Unticked, the script is left as the two runs left it.
  EXPECT_EQ(Lines(ReadAll(ScriptOf(dir))), expected);
}

TEST_F(GeneratorE2E, CommandLineRebuildsTheSampleTables) {
  TempDir dir;
  QProcess cli;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANT_DB_PASSWORD", QString::fromUtf8(kPassword));
  cli.setProcessEnvironment(env);
  const QStringList common = {"--server", QString::fromStdString(ServerField()), "--database", kDatabase, "--user",
                              kUser, "--driver", kDriverName, "--out", QString::fromStdString(dir.path())};
  // --rc asks for the script, which here is named after the command-line executable.
  cli.start(ORVANT_GENERATE_EXE, common + QStringList{"--rc"});
  ASSERT_TRUE(cli.waitForFinished(600000));
  const std::string err = cli.readAllStandardError().toStdString();
  EXPECT_EQ(cli.exitCode(), 0) << err;
  const QStringList progress = QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(progress.size(), 2 + 2 * static_cast<int>(std::size(kInUse))) << err;
  EXPECT_TRUE(progress[0].startsWith(QString::fromStdString(dir / "mdRegions.DAT") + "\t786 rows")) << progress[0].toStdString();
  EXPECT_TRUE(progress[2].startsWith(QString::fromStdString(dir / "mdUKR.dat") + "\t11219 rows")) << progress[2].toStdString();
  ExpectAllTables(dir.path());
  EXPECT_EQ(Lines(ReadAll(dir / "orvant-generate.RC")), ScriptLinesOfAFullRun());

  // One export alone, without the script.
  TempDir one;
  cli.start(ORVANT_GENERATE_EXE, QStringList{"--server", QString::fromStdString(ServerField()), "--database", kDatabase,
                                             "--user", kUser, "--driver", kDriverName, "--out",
                                             QString::fromStdString(one.path()), "--only", "types"});
  ASSERT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitCode(), 0);
  EXPECT_EQ(ReadAll(one / "mdSCType.dat"), ReadAll(Sample("mdSCType.dat")));
  EXPECT_EQ(std::distance(fs::directory_iterator(one.path()), fs::directory_iterator()), 1);

  // A wrong password: the client's text, a failure code and no file.
  TempDir none;
  // Only the password changes; the other variables of env carry over to the next start.
  env.insert("ORVANT_DB_PASSWORD", "wrong");
  cli.setProcessEnvironment(env);
  cli.start(ORVANT_GENERATE_EXE, QStringList{"--server", QString::fromStdString(ServerField()), "--database", kDatabase,
                                             "--user", kUser, "--driver", kDriverName, "--out",
                                             QString::fromStdString(none.path()), "--rc"});
  ASSERT_TRUE(cli.waitForFinished(60000));
  // A connection failure exits with 1; an incomplete command line below exits with 2, and a run
  // that finishes with warnings exits with 3.
  EXPECT_EQ(cli.exitCode(), 1);
  const QString refused = QString::fromUtf8(cli.readAllStandardError());
  EXPECT_NE(refused.indexOf("password authentication failed"), -1) << refused.toStdString();
  // The message names the export and the connection step before the server's own text.
  EXPECT_NE(refused.indexOf(QString::fromUtf8("Дерево регіонів, підключення до бази даних: ")), -1) << refused.toStdString();
  // Nothing is written, not even the script that --rc asks for.
  EXPECT_TRUE(fs::is_empty(none.path()));

  // A command line that stops after the server gives exit code 2.
  cli.start(ORVANT_GENERATE_EXE, QStringList{"--server", "x"});
  ASSERT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitCode(), 2);
}

TEST_F(GeneratorE2E, WrongPasswordShowsTheClientsTextOnceAndWritesNothing) {
  TempDir dir;
  auto form = NewForm(dir.path(), "not the password");
  // Connecting directly throws the client's EOdbcError, the exception whose text the buttons must
  // show.
  EXPECT_THROW(form->ConnectDB(), EOdbcError);
  Child<QCheckBox>(*form, "cbAddToRC")->setChecked(true);
  MessageBoxAnswerer answers;
  for (const char* button : {"Button1", "Button2"}) {
    const auto texts = Click(*form, button, answers);
    // One box per click, so the window shows the client's text once and adds no second message for
    // the same failure.
    ASSERT_EQ(texts.size(), 1u) << button;
    EXPECT_NE(texts[0].find("password authentication failed"), std::string::npos) << texts[0];
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(GeneratorE2E, AProcedureThatFailsStopsTheRunAndKeepsEarlierFiles) {
  // The wrapper raises only for SubjID 3 (MAT) and passes every other subject through, so UKR and
  // UHT finish before the failure.
  DatabaseChange failing(
      "ALTER FUNCTION dbo.sp_AnalInfoBySubj(integer) RENAME TO sp_AnalInfoBySubj_Real;"
      "CREATE FUNCTION dbo.sp_AnalInfoBySubj(Subj integer) RETURNS SETOF dbo.AnalInfoBySubjRow LANGUAGE plpgsql AS $$"
      " BEGIN IF Subj = 3 THEN RAISE EXCEPTION 'Розрахунок по предмету % перервано', Subj; END IF;"
      " RETURN QUERY SELECT * FROM dbo.sp_AnalInfoBySubj_Real(Subj); END $$",
      "DROP FUNCTION dbo.sp_AnalInfoBySubj(integer);"
      "ALTER FUNCTION dbo.sp_AnalInfoBySubj_Real(integer) RENAME TO sp_AnalInfoBySubj");
  TempDir dir;
  auto form = NewForm(dir.path());
  Child<QCheckBox>(*form, "cbAddToRC")->setChecked(true);
  MessageBoxAnswerer answers;
  const auto texts = Click(*form, "Button2", answers);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Експортовано по школам Українська мова та література");
  EXPECT_EQ(texts[1], "Експортовано по школам Історія України");
  // Which export and which subject failed come first, then the driver's own text.
  EXPECT_EQ(texts[2].rfind("Предмети по школах, предмет 3 (MAT): ", 0), 0u) << texts[2];
  EXPECT_NE(texts[2].find("Розрахунок по предмету 3 перервано"), std::string::npos) << texts[2];
  EXPECT_EQ(answers.Boxes()[2].icon, QMessageBox::Critical);
  // The files written before the failure stay, and each has the sample's exact bytes.
  ExpectSameBytes(dir / "mdUKR.dat", Sample("mdUKR.dat"));
  ExpectSameBytes(dir / "mdUHT.dat", Sample("mdUHT.dat"));
  EXPECT_FALSE(fs::exists(dir / "mdMAT.dat"));
  // The script lists only the files that were written; MAT and later subjects add nothing.
  EXPECT_EQ(Lines(ReadAll(ScriptOf(dir))),
            (std::vector<std::string>{"mdUKR RCDATA mdUKR.dat", "mdUHT RCDATA mdUHT.dat"}));
  // The window is usable again afterwards.
  EXPECT_FALSE(form->Busy());
  // After the failure the window is idle again and another export still works.
  EXPECT_EQ(Click(*form, "Button3", answers), std::vector<std::string>{"Експортовано типи шкіл "});
}

TEST_F(GeneratorE2E, AMissingOutputFolderStopsBeforeTheScript) {
  TempDir dir;
  // Two levels that do not exist. The test requires that the window create neither of them and
  // report one critical error per export.
  auto form = NewForm(dir / "missing/deeper");
  Child<QCheckBox>(*form, "cbAddToRC")->setChecked(true);
  MessageBoxAnswerer answers;
  for (const char* button : {"Button1", "Button4"}) {
    const auto texts = Click(*form, button, answers);
    ASSERT_EQ(texts.size(), 1u) << button;
    EXPECT_EQ(answers.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(texts[0].find("Експортовано"), std::string::npos) << texts[0];
  }
  // Empty afterwards: no output folder was made and no script was written.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(GeneratorE2E, SubjectsWithoutACodeAreSkippedAndAnEmptyListWritesNothing) {
  TempDir dir;
  auto form = NewForm(dir.path());
  MessageBoxAnswerer answers;
  {
    // Only SubjID 1 stays in use, and a subject 18 with no code is added. The undo sets every
    // subject in use except SubjID 9, the state kInUse reflects.
    DatabaseChange unknown("UPDATE dbo.Subjects SET InUse = 0 WHERE SubjID <> 1;"
                           "INSERT INTO dbo.Subjects (SubjID, SubjName, InUse) VALUES (18, 'Астрономія', 1)",
                           "DELETE FROM dbo.Subjects WHERE SubjID = 18;"
                           "UPDATE dbo.Subjects SET InUse = CASE WHEN SubjID = 9 THEN 0 ELSE 1 END");
    const auto texts = Click(*form, "Button4", answers);
    // UKR is exported, then a warning for the subject without a code that names it and its id;
    // only that one file is written.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Експортовано по районам Українська мова та література");
    EXPECT_NE(texts[1].find("Астрономія"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("18"), std::string::npos) << texts[1];
    EXPECT_EQ(answers.Boxes()[1].icon, QMessageBox::Warning);
    ExpectSameBytes(dir / "mdUKR_A.dat", Sample("mdUKR_A.dat"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The command does the same and says so with its own exit code: done, with warnings.
    TempDir cliDir;
    const Ran cli = Generate({"--only", "areas", "--out", QString::fromStdString(cliDir.path())});
    // Exit code 3 says the command finished, with warnings.
    EXPECT_EQ(cli.code, 3) << cli.err;
    EXPECT_NE(cli.err.find("Астрономія"), std::string::npos) << cli.err;
    EXPECT_TRUE(fs::exists(cliDir / "mdUKR_A.dat"));
  }
  {
    DatabaseChange none("UPDATE dbo.Subjects SET InUse = 0",
                        "UPDATE dbo.Subjects SET InUse = CASE WHEN SubjID = 9 THEN 0 ELSE 1 END");
    // Removed first, so the emptiness check below is about this run alone.
    fs::remove(dir / "mdUKR_A.dat");
    // With no subject in use, Button2 shows no message, writes nothing and leaves the grid empty.
    EXPECT_TRUE(Click(*form, "Button2", answers).empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(Child<QTableView>(*form, "DBGrid1")->model()->rowCount(), 0);
  }
}

// One area code under two names in the classifier, as after a renaming, with one of the
// area's schools filed under the old name: the territory query gives the code twice and the
// area procedure two rows for one area and school type.
TEST_F(GeneratorE2E, RepeatedTerritoryCodesAreWrittenOnceAndRepeatedAreaRowsFail) {
  // Schools that have a UKR result.
  const std::string ukrSchools =
      "SELECT S.SCID FROM dbo.Students S JOIN dbo.StudentsPos SP ON SP.STID = S.STID"
      " WHERE SP.SubjID = 1 AND SP.BarCodeA IS NOT NULL";
  // Those schools that lie in area 0510300000, with their territory and school type.
  const std::string zhmerynkaUkr = "SELECT EO.EOID, EO.TErPlace, EO.ScTypeID FROM dbo.EduObjects EO"
                                   " JOIN dbo.KOATUU K ON K.TErID = EO.TErPlace"
                                   " WHERE K.TAreaID = '0510300000' AND EO.EOID IN (" + ukrSchools + ")";
  // Adds a second territory under the same area code and moves one school, the lowest EOID of a
  // school type with more than one UKR school in that area, to it. The HAVING keeps another school
  // of that type under the old territory, so the area procedure yields two rows for one area and
  // type. e2e_moved keeps the old territory for the undo.
  DatabaseChange renamed(
      "INSERT INTO dbo.KOATUU (TErID, TAreaID, TAreaName, RegID) VALUES ('0510399999', '0510300000', 'м.Жмеринка (стара назва)', '05');"
      "CREATE TABLE dbo.e2e_moved AS SELECT Z.EOID, Z.TErPlace FROM (" + zhmerynkaUkr + ") Z"
      " WHERE Z.ScTypeID IN (SELECT ScTypeID FROM (" + zhmerynkaUkr + ") Y GROUP BY ScTypeID HAVING count(*) > 1)"
      " ORDER BY Z.EOID LIMIT 1;"
      "UPDATE dbo.EduObjects SET TErPlace = '0510399999' WHERE EOID IN (SELECT EOID FROM dbo.e2e_moved)",
      "UPDATE dbo.EduObjects EO SET TErPlace = M.TErPlace FROM dbo.e2e_moved M WHERE EO.EOID = M.EOID;"
      "DROP TABLE dbo.e2e_moved; DELETE FROM dbo.KOATUU WHERE TErID = '0510399999'");
  TempDir dir;
  auto form = NewForm(dir.path());
  MessageBoxAnswerer answers;

  // The tree: every code once, the first row of a code kept, every name of the repeat reported.
  const auto texts = Click(*form, "Button1", answers);
  // A warning comes first and names the repeated code and both of its names; then the export's own
  // success message.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(answers.Boxes()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(texts[0].rfind("Дерево регіонів: ", 0), 0u) << texts[0];
  for (const char* part : {"0510300000", "«м.Жмеринка»", "«м.Жмеринка (стара назва)»"})
    EXPECT_NE(texts[0].find(part), std::string::npos) << part << " in " << texts[0];
  EXPECT_EQ(texts[1], "Експортовано дерево регіонів ");
  auto tree = LoadTable(dir / "mdRegions.DAT");
  // 786 rows, the sample's count: the repeated code is written once and nothing else changes.
  EXPECT_EQ(tree->RecordCount(), 786);
  int zhmerynka = 0;
  for (tree->First(); !tree->Eof(); tree->Next()) zhmerynka += tree->FieldByName("ID").AsString() == "0510300000";
  EXPECT_EQ(zhmerynka, 1);
  const Ran cli = Generate({"--only", "regions", "--out", QString::fromStdString(dir.path())});
  // The command reports the same repeat as a warning, with exit code 3.
  EXPECT_EQ(cli.code, 3) << cli.err;
  EXPECT_NE(cli.err.find("0510300000"), std::string::npos) << cli.err;

  // The areas: a fault of the database, named with the subject; no file for it.
  const auto areas = Click(*form, "Button4", answers);
  // The area export stops at the first subject with one critical message that names the subject
  // and the repeated code, and writes no file for it.
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(answers.Boxes()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(areas[0].rfind("Предмети по районах, предмет 1 (UKR): ", 0), 0u) << areas[0];
  EXPECT_NE(areas[0].find("0510300000"), std::string::npos) << areas[0];
  EXPECT_FALSE(fs::exists(dir / "mdUKR_A.dat"));
}

TEST_F(GeneratorE2E, AnUnknownDriverIsReportedAsNotRegistered) {
  auto settings = OpenUserSettings();
  // Overrides the driver that the fixture's SetUp stored; the next test's SetUp clears it again.
  settings->setValue("generator/OdbcDriver", "No Such Driver");
  settings->sync();
  TempDir dir;
  auto form = NewForm(dir.path());
  MessageBoxAnswerer answers;
  const auto texts = Click(*form, "Button3", answers);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("Типи навчальних закладів, підключення до бази даних: ", 0), 0u) << texts[0];
  // The message names the driver, says it is not registered and points to the odbcinst command
  // that lists registered drivers.
  for (const char* part : {"«No Such Driver»", "не зареєстровано", "odbcinst -q -d"})
    EXPECT_NE(texts[0].find(part), std::string::npos) << part << " in " << texts[0];
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ---- the client on its own -------------------------------------------------------------

class SilentHost : public TGenerateHost {
public:
  // A failed connection in OdbcClient::SetUp becomes a test failure; export and warning notices
  // are ignored.
  void ConnectFailed(const std::string& text) override { ADD_FAILURE() << text; }
  void Exported(const std::string&, const std::string&, int) override {}
  void Warning(const std::string&) override {}
};

class OdbcClient : public testing::Test {
protected:
  void SetUp() override {
    TConnectionParams p;
    p.server = ServerField();
    p.database = kDatabase;
    p.user = kUser;
    p.password = kPassword;
    p.driver = kDriverName;
    // Every OdbcClient test starts with the client connected through the same parameters the
    // window builds.
    data_.ConnectDB(p, host_);
  }
  TGenerateData data_;
  SilentHost host_;
};

TEST_F(OdbcClient, AreaResultsKeepTheDeclaredWidthsAndDecimalTypes) {
  TOdbcQuery& q = data_.qSubjA;
  // The area query calls the procedure through the ODBC call escape with a named parameter; its
  // timeout is 3600 seconds.
  EXPECT_EQ(q.SQL(), "{call sp_AnalInfoBySubjArea(:SubjID)}");
  EXPECT_EQ(q.CommandTimeout, 3600);
  q.ParamByName("SubjID").SetValue(Variant(15));
  q.Open();
  // No fields are declared, so each field is made from the result's own columns.
  EXPECT_FALSE(q.HasDeclaredFields());
  struct Expect {
    const char* name;
    TFieldType type;
    int size;
  };
  std::vector<Expect> expected = {{"ID", ftString, 10}, {"ParentID", ftString, 10}, {"SCName", ftString, 100},
                                  {"ScTypeID", ftInteger, 0}};
  // Ten decimal band fields: index 4 is named C1Per and index 13 C10Per, through the name rule
  // below.
  for (int b = 1; b <= 10; ++b) expected.push_back({nullptr, ftFMTBcd, 12});
  expected.push_back({"C", ftInteger, 0});
  ASSERT_EQ(q.FieldCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < q.FieldCount(); ++i) {
    const TField* f = q.Field(i);
    const std::string name = expected[static_cast<std::size_t>(i)].name ? expected[static_cast<std::size_t>(i)].name
                                                                          : "C" + std::to_string(i - 3) + "Per";
    EXPECT_EQ(f->FieldName(), name);
    EXPECT_EQ(f->DataType(), expected[static_cast<std::size_t>(i)].type) << name;
    if (f->DataType() == ftFMTBcd) {
      // Decimal fields keep a precision of 26 and a size of 12.
      EXPECT_EQ(f->Precision(), 26) << name;
    }
    EXPECT_EQ(f->Size(), expected[static_cast<std::size_t>(i)].size) << name;
  }
  // SubjID 15 is SPA.
  EXPECT_EQ(q.RecordCount(), 56);  // SPA's area rows
  q.Close();
  EXPECT_EQ(q.FieldCount(), 0);  // fields made from a result go with it
}

TEST_F(OdbcClient, DeclaredFieldsAreRequiredAndTheRestIsIgnored) {
  TOdbcQuery q("qTest");
  q.Connection = &data_.con;
  q.SetSQL({"Select 1 as TypeID, 'x' as TypeName, 2 as Extra"});
  // Declared fields fix the result's shape: the extra column is ignored, and the fields outlive
  // Close.
  q.Add<TIntegerField>("TypeID");
  q.Add<TStringField>("TypeName", 70);
  q.Open();
  EXPECT_EQ(q.FieldCount(), 2);
  EXPECT_EQ(q.FieldByName("TypeID").AsInteger(), 1);
  q.Close();
  EXPECT_EQ(q.FieldCount(), 2);

  q.SetSQL({"Select 1 as TypeID"});
  try {
    q.Open();
    ADD_FAILURE() << "opened without TypeName";
  } catch (const EDatabaseError& e) {
    // A declared field missing from the result is an error that names the query and the field, and
    // leaves the query closed.
    EXPECT_STREQ(e.what(), "qTest: Field 'TypeName' not found");
  }
  EXPECT_FALSE(q.Active());

  q.SetSQL({"Select 'one' as TypeID, 'x' as TypeName"});
  // Text that cannot fill the declared integer field also makes Open fail.
  EXPECT_THROW(q.Open(), EDatabaseError);
}

TEST_F(OdbcClient, NullParameterAndTimeOut) {
  TOdbcQuery& q = data_.qSubj;
  // A null parameter gives no rows but the full set of 15 fields; here C1Per is ftBCD, where the
  // area query above gives ftFMTBcd.
  q.ParamByName("SubjID").SetValue(Variant());
  q.Open();
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_EQ(q.FieldCount(), 15);
  EXPECT_EQ(q.FieldByName("C1Per").DataType(), ftBCD);
  q.Close();

  TOdbcQuery slow("qSlow");
  slow.Connection = &data_.con;
  // One second against a 30-second sleep, so the timeout must end the statement with an ODBC
  // error.
  slow.CommandTimeout = 1;
  slow.SetSQL({"select pg_sleep(30) as x"});
  EXPECT_THROW(slow.Open(), EOdbcError);
}

TEST_F(OdbcClient, ResultServesAsACopySource) {
  TOdbcQuery& q = data_.qSubjList;
  q.Open();
  ASSERT_EQ(q.RecordCount(), static_cast<int>(std::size(kInUse)));
  // The result moves backwards as well: Last reaches SubjID 17 and Prior 16.
  q.Last();
  EXPECT_EQ(q.FieldByName("SubjID").AsInteger(), 17);
  q.Prior();
  EXPECT_EQ(q.FieldByName("SubjID").AsInteger(), 16);
  TdxMemData copy;
  copy.CopyFromDataSet(q);
  ASSERT_EQ(copy.RecordCount(), q.RecordCount());
  copy.First();
  // Field lookup ignores case here: the copy has "subjname" with size 100.
  EXPECT_EQ(copy.FieldByName("subjname").AsString(), "Українська мова та література");
  EXPECT_EQ(copy.FieldByName("subjname").Size(), 100);
  // The query result is read-only.
  EXPECT_THROW(q.Edit(), EDatabaseError);
}

// psqlODBC keeps braces around UID and Database, so a value is braced only when the grammar
// needs it: names with "=" reach the server as typed.
TEST(Connection, NamesWithAnEqualsSignReachTheServerAsTyped) {
  // Database, login and password all hold "=".
  g_server->CreateDatabase("odd=base", "odd=user", "pw=1");
  TConnectionParams p;
  p.server = ServerField();
  p.database = "odd=base";
  p.user = "odd=user";
  p.password = "pw=1";
  p.driver = kDriverName;
  TOdbcConnection con;
  con.ConnectionString = BuildConnectionString(p);
  ASSERT_NO_THROW(con.Open()) << con.ConnectionString;
  TOdbcQuery q("qWho");
  q.Connection = &con;
  // current_user and current_database show the names exactly as the server received them.
  q.SetSQL({"Select CAST(current_user AS varchar(20)) as U, CAST(current_database() AS varchar(20)) as D"});
  q.Open();
  EXPECT_EQ(q.FieldByName("U").AsString(), "odd=user");
  EXPECT_EQ(q.FieldByName("D").AsString(), "odd=base");
}

// Text from the database may spell a letter with a combining mark; the tables' code page has
// the composed letter only.
TEST_F(OdbcClient, DecomposedLettersFromTheDatabaseArriveComposed) {
  TOdbcQuery q("qText");
  q.Connection = &data_.con;
  // Each value spells a letter as a base letter followed by the combining mark U+0308; the copy
  // must hold the composed letter.
  q.SetSQL({"Select CAST(U&'\\041A\\0438\\0456\\0308\\0432' AS varchar(20)) as Name,"
            " CAST(U&'\\0456\\0308\\0436\\0430\\043A' AS text) as Note"});
  q.Open();
  TdxMemData copy;
  copy.CopyFromDataSet(q);
  copy.First();
  EXPECT_EQ(copy.FieldByName("Name").DataType(), ftString);
  EXPECT_EQ(copy.FieldByName("Name").AsString(), "Київ");
  // Long text comes as a memo (its bytes in Windows-1251) or as a string, as the driver says.
  const TField& note = copy.FieldByName("Note");
  // A memo holds Windows-1251 bytes and is converted before the comparison; a string field is
  // compared as it is.
  EXPECT_EQ(note.IsBlob() ? Cp1251ToUtf8(note.AsString()) : note.AsString(), "їжак");
}

// The default driver takes the connection string as built for it: it gets as far as
// speaking its own protocol to the server, which is not SQL Server and turns it away.
TEST(FreeTds, DefaultDriverTakesTheConnectionString) {
  TConnectionParams p;
  p.server = ServerField();
  p.database = kDatabase;
  p.user = kUser;
  p.password = kPassword;
  // Left unset, the driver is FreeTDS, which the run's odbcinst.ini registers.
  ASSERT_EQ(p.driver, "FreeTDS");
  TOdbcConnection con;
  con.ConnectionString = BuildConnectionString(p);
  // Five seconds bound the attempt against a server that does not speak this protocol.
  con.LoginTimeout = 5;
  try {
    con.Open();
    ADD_FAILURE() << "FreeTDS connected to PostgreSQL";
  } catch (const EOdbcError& e) {
    const std::string text = e.what();
    // The "[FreeTDS]" tag in the text shows that the driver itself answered, so it accepted the
    // connection string.
    EXPECT_NE(text.find("[FreeTDS]"), std::string::npos) << text;
  }
  EXPECT_FALSE(con.Connected());
}

} // namespace
