/*
 * Tests the mdtool command-line entry point by calling mdtool::Run in-process with argument
 * vectors and capturing its stdout, stderr and exit code. The fixture makes a fresh temporary
 * directory for each test, writes input streams into it with WriteFileAtomically and removes it
 * afterwards. Inputs are either a TdxMemData saved to a memory stream or bytes built by hand with
 * StreamBuilder, for old-format or malformed streams. The tests check the dump text layout, that
 * copy reproduces or upgrades a stream, and that failures give exit code 1 for file or data errors
 * and 2 for usage errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "memdata/codepage.h"
#include "memdata/memdataset.h"
#include "stream_builder.h"
#include "tools/mdtool.h"

using namespace memdata;
using testing_streams::StreamBuilder;

namespace {

struct Result {
  int code;
  std::string out, err;
};

Result RunTool(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = mdtool::Run(args, out, err);
  return {code, out.str(), err.str()};
}

class MdTool : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/mdtool-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string path = dir_ + "/" + name;
    WriteFileAtomically(path, bytes.data(), bytes.size());
    return path;
  }
  std::string dir_;
};

// The second record leaves SCName and C null, so dump shows empty cells for them. The tab inside
// SCName checks that dump escapes it as "\t". The leading null Variant in each record comes before
// ID and is not one of the four dumped fields.
std::vector<std::uint8_t> SampleStream() {
  TdxMemData t;
  t.Add<TStringField>("ID", 10);
  t.Add<TStringField>("SCName", 40);
  t.Add<TBCDField>("C1Per");
  t.Add<TIntegerField>("C");
  t.Open();
  t.AppendRecord({Variant(), Variant("0510300000"), Variant("Жмеринська школа\t№2"), Variant::Decimal("33.333333333333"), Variant(3)});
  t.AppendRecord({Variant(), Variant("0510400000"), Variant(), Variant::Decimal("0"), Variant()});
  TMemoryStream s;
  t.SaveToStream(s);
  return s.Bytes();
}

} // namespace

TEST_F(MdTool, DumpShowsLayoutAndRecords) {
  auto r = RunTool({"dump", Write("t.dat", SampleStream())});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "version\t1.91\n"
            "fields\t4\n"
            "ID\t1\tftString\t10\n"
            "SCName\t1\tftString\t40\n"
            "C1Per\t8\tftBCD\t34\n"
            "C\t3\tftInteger\t4\n"
            "records\t2\n"
            "ID\tSCName\tC1Per\tC\n"
            "0510300000\tЖмеринська школа\\t№2\t33.333333333333\t3\n"
            "0510400000\t\t0\t\n");
}

// Memo fields hold text in the tables' code page and print as UTF-8, as string fields do;
// other blobs print as hex.
TEST_F(MdTool, DumpPrintsMemoTextAsUtf8AndOtherBlobsAsHex) {
  TdxMemData t;
  t.Add<TMemoField>("Note");
  t.Add<TWideMemoField>("Wide");
  t.Add<TBlobField>("Raw");
  t.Open();
  t.Append();
  t.FieldByName("Note").SetValue(Variant(Utf8ToCp1251("Вінниця,\tїжак")));
  std::string wide;
  // Builds the wide memo as raw UTF-16 bytes, low byte first, and passes them as an 8-bit string.
  for (char16_t c : Utf8ToUtf16("Київ ʼ")) {
    wide.push_back(static_cast<char>(c & 0xFF));
    wide.push_back(static_cast<char>(c >> 8));
  }
  t.FieldByName("Wide").SetValue(Variant(wide));
  t.FieldByName("Raw").SetValue(Variant(std::string("\x01\xff", 2)));
  t.Post();
  TMemoryStream s;
  t.SaveToStream(s);
  auto r = RunTool({"dump", Write("memo.dat", s.Bytes())});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Note\tWide\tRaw\nВінниця,\\tїжак\tКиїв ʼ\t01ff\n"), std::string::npos) << r.out;
}

TEST_F(MdTool, CopyReproducesACurrentStreamAndUpgradesAnOldOne) {
  auto bytes = SampleStream();
  auto out = dir_ + "/copy.dat";
  ASSERT_EQ(RunTool({"copy", Write("t.dat", bytes), out}).code, 0);
  EXPECT_EQ(ReadWholeFile(out), bytes);

  // A version 1.8 stream whose string field is declared with size 9 and whose value is a 32-bit
  // little-endian 4 followed by "abc\0". The copy is expected to have the current header, size 8
  // and the bare string.
  auto old = StreamBuilder().Header(1.8).Count(1).Field("Name", 1, 9).Le<std::int32_t>(4).Bytes(std::string("abc\0", 4)).Data();
  ASSERT_EQ(RunTool({"copy", Write("old.dat", old), out}).code, 0);
  auto upgraded = StreamBuilder().Header().Count(1).Field("Name", 1, 8).Str("abc").Data();
  EXPECT_EQ(ReadWholeFile(out), upgraded);
}

TEST_F(MdTool, FailuresGoToStderrWithAnExitCode) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"dump", dir_ + "/missing.dat"}, 1, "Cannot open file"},
      {{"dump", Write("bad.dat", StreamBuilder().Header().Count(1).Le<std::int32_t>(4).Le<std::int16_t>(3).Le<std::int16_t>(300).Data())},
       1,
       "The data is incorrect"},
      {{"copy", Write("ok.dat", SampleStream()), dir_ + "/no/such/folder/out.dat"}, 1, "Cannot create file"},
      {{"dump"}, 2, "usage"},
      {{"frobnicate", "x"}, 2, "usage"},
  };
  for (const auto& c : cases) {
    auto r = RunTool(c.args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A usage error (code 2) must leave stdout empty; other failures may have written to it.
    EXPECT_TRUE(r.out.empty() || c.code != 2);
  }
}
