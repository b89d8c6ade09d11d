// The provider framework: style record and table, integer lists and scales, the registry,
// interfaces and reference counting, and the PutValue dispatch.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "export/export_framework.h"
#include "export/xls_provider.h"

using namespace cx;

namespace {

// ---------------------------------------------------------------------------------------
// Style record

TEST(CellStyleTest, PackedLayout) {
  // Each row pairs a field's offsetof in the packed record with its expected byte offset.
  struct Field {
    const char* name;
    std::size_t offset;
    std::size_t expected;
  };
  const std::vector<Field> fields = {
      {"AlignText", offsetof(TcxCacheCellStyle, AlignText), 0},
      {"FontName", offsetof(TcxCacheCellStyle, FontName), 1},
      {"FontStyle", offsetof(TcxCacheCellStyle, FontStyle), 65},
      {"FontColor", offsetof(TcxCacheCellStyle, FontColor), 66},
      {"FontSize", offsetof(TcxCacheCellStyle, FontSize), 70},
      {"FontCharset", offsetof(TcxCacheCellStyle, FontCharset), 74},
      {"Borders", offsetof(TcxCacheCellStyle, Borders), 78},
      {"BrushStyle", offsetof(TcxCacheCellStyle, BrushStyle), 114},
      {"BrushBkColor", offsetof(TcxCacheCellStyle, BrushBkColor), 115},
      {"BrushFgColor", offsetof(TcxCacheCellStyle, BrushFgColor), 119},
      {"Format", offsetof(TcxCacheCellStyle, Format), 123},
      {"SingleLine", offsetof(TcxCacheCellStyle, SingleLine), 127},
      {"HashCode", offsetof(TcxCacheCellStyle, HashCode), 128},
  };
  for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected) << f.name;
  // HashCode occupies bytes 128 to 131, which gives 132 in total; the hash itself covers only the
  // first 128 bytes.
  EXPECT_EQ(sizeof(TcxCacheCellStyle), 132u);
}

// The record is packed: its fields are read by value (unary +), never bound to a reference.
TEST(CellStyleTest, DefaultStyle) {
  const TcxCacheCellStyle& s = cxDefaultCellStyle();
  const TcxSystemColors colors;
  EXPECT_EQ(s.AlignText, catCenter);
  EXPECT_EQ(cxGetFontName(s), u"Tahoma");
  EXPECT_EQ(s.FontStyle, 0);
  // Unary + turns the packed field into a temporary, because EXPECT_EQ takes its arguments by
  // reference and a reference to a packed, misaligned member is not allowed.
  EXPECT_EQ(+s.FontColor, colors.BtnText);
  EXPECT_EQ(+s.FontSize, 8);
  EXPECT_EQ(+s.FontCharset, 0);
  for (const TcxCellBorders& b : s.Borders) {
    EXPECT_FALSE(b.NoLine);
    EXPECT_EQ(+b.LineWidth, 1);
    EXPECT_EQ(+b.LineColor, colors.BtnShadow);
  }
  EXPECT_EQ(s.BrushStyle, cbsSolid);
  EXPECT_EQ(+s.BrushBkColor, colors.Window);
  EXPECT_EQ(+s.BrushFgColor, 0u);
  EXPECT_EQ(+s.Format, 0);
  EXPECT_FALSE(s.SingleLine);
  EXPECT_EQ(+s.HashCode, 0u);
  // The name field is zero-filled after the name.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&s);
  // The name starts at byte 1, and "Tahoma" takes 6 UTF-16 units, which is 12 bytes, so bytes 13
  // through 64 must be zero.
  for (std::size_t i = 1 + 2 * 6; i < 65; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(CellStyleTest, FontNamesAreZeroFilledAndCut) {
  TcxCacheCellStyle s;
  // Filling with 0xAB makes any byte the setter failed to write stand out.
  std::memset(&s, 0xAB, sizeof(s));
  cxSetFontName(s, u"Arial");
  EXPECT_EQ(cxGetFontName(s), u"Arial");
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&s);
  // "Arial" takes 5 units, which is 10 bytes from byte 1, so zeros must run from byte 11 up to the
  // end of the field at byte 64.
  for (std::size_t i = 1 + 10; i < 65; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[65], 0xAB);  // the field after the name is not touched
  cxSetFontName(s, std::u16string(40, u'W'));
  // The 64-byte field holds 32 units, and a 40-character name comes back as 31 characters.
  EXPECT_EQ(cxGetFontName(s), std::u16string(31, u'W'));
}

TEST(CellStyleTest, HashRotatesLeftByFiveAndXorsEachByte) {
  const std::uint8_t three[] = {1, 2, 3};
  // 1; (1 << 5) ^ 2 = 34; (34 << 5) ^ 3 = 1091
  EXPECT_EQ(cxGetHashCode(three, 3), 1091u);
  // Bit 7 travels 30 places further: past bit 31 it comes round to bit 5.
  const std::uint8_t wrap[] = {0x80, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(cxGetHashCode(wrap, 7), 0x20u);
  // A null buffer of length zero hashes to 0.
  EXPECT_EQ(cxGetHashCode(nullptr, 0), 0u);
}

// ---------------------------------------------------------------------------------------
// Style table

class StyleManagerTest : public ::testing::Test {
 protected:
  // Each test gets its own table named after the test, so styles or references a test leaves
  // behind in a named instance do not reach the next one.
  void SetUp() override {
    name_ = std::string("styles-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::string name_;
};

TEST_F(StyleManagerTest, EqualStylesShareOneIndex) {
  TcxExportStyleManager* m = TcxExportStyleManager::GetInstance(name_);
  EXPECT_EQ(m->Count(), 0);
  TcxCacheCellStyle a = cxDefaultCellStyle();
  TcxCacheCellStyle b = a;
  b.BrushBkColor = 0x123456;
  EXPECT_EQ(m->RegisterStyle(a), 0);
  EXPECT_EQ(m->RegisterStyle(b), 1);
  TcxCacheCellStyle again = cxDefaultCellStyle();
  // A wrong hash does not stop the match: the hash is recomputed from the first 128 bytes, and the
  // style is found at index 0.
  again.HashCode = 0xDEADBEEF;  // recomputed on registration
  EXPECT_EQ(m->RegisterStyle(again), 0);
  EXPECT_EQ(+again.HashCode, +a.HashCode);
  EXPECT_EQ(+a.HashCode, cxGetHashCode(&a, 128));

  // A byte after the name's end makes another style.
  TcxCacheCellStyle tail = cxDefaultCellStyle();
  // Index 20 lies past the end of "Tahoma" but still inside the 32-unit field, and the comparison
  // covers the raw bytes of the whole field.
  tail.FontName[20] = u'x';
  EXPECT_EQ(m->RegisterStyle(tail), 2);
  EXPECT_EQ(m->Count(), 3);

  // GetStyle returns a pointer to the stored record, and GetItem returns a copy of it.
  EXPECT_EQ(std::memcmp(m->GetStyle(1), &b, 128), 0);
  const TcxCacheCellStyle copy = m->GetItem(1);
  EXPECT_EQ(+copy.HashCode, +b.HashCode);
  EXPECT_EQ(m->GetStyle(1), m->GetStyle(1));  // the stored record itself
  // With 3 styles stored, index 3 is out of range, and the EListError message carries the index.
  try {
    m->GetStyle(3);
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
  // Releases this test's reference to the named table.
  m->Clear();
}

// A second GetInstance on the same name returns the same object, raises the reference count to 2
// and appends the default style. The table keeps its contents until the last holder clears it.
// After that, a new GetInstance starts from an empty table.
TEST_F(StyleManagerTest, SecondHolderSharesTheTableWithTheDefaultStyle) {
  TcxExportStyleManager* first = TcxExportStyleManager::GetInstance(name_);
  TcxCacheCellStyle red = cxDefaultCellStyle();
  red.BrushBkColor = 0x0000FF;
  EXPECT_EQ(first->RegisterStyle(red), 0);

  TcxExportStyleManager* second = TcxExportStyleManager::GetInstance(name_);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->RefCount(), 2);
  ASSERT_EQ(second->Count(), 2);  // the default style went in after the red one
  EXPECT_EQ(std::memcmp(second->GetStyle(1), &cxDefaultCellStyle(), 128), 0);

  first->Clear();
  EXPECT_EQ(second->RefCount(), 1);
  EXPECT_EQ(second->Count(), 2);  // survives the first release
  second->Clear();

  TcxExportStyleManager* fresh = TcxExportStyleManager::GetInstance(name_);
  EXPECT_EQ(fresh->Count(), 0);
  TcxExportStyleManager* again = TcxExportStyleManager::GetInstance(name_);
  EXPECT_EQ(std::memcmp(again->GetStyle(0), &cxDefaultCellStyle(), 128), 0);  // index 0: table was empty
  again->Clear();
  fresh->Clear();
}

// Create must throw, and Destroy called while a holder still exists must throw and leave the same
// instance reachable by name.
TEST_F(StyleManagerTest, CreateAndDestroyAreNotForCallers) {
  try {
    TcxExportStyleManager::Create();
    ADD_FAILURE();
  } catch (const EcxExportData& e) {
    EXPECT_STREQ(e.what(), "Can't create style manager");
  }
  TcxExportStyleManager* m = TcxExportStyleManager::GetInstance(name_);
  try {
    m->Destroy();
    ADD_FAILURE();
  } catch (const EcxExportData& e) {
    EXPECT_STREQ(e.what(),
                 "The Style Manager is currently being used elsewhere and can not be released at this stage");
  }
  EXPECT_EQ(TcxExportStyleManager::GetInstance(name_), m);
  m->Clear();
  m->Clear();
}

// ---------------------------------------------------------------------------------------
// Integer list and scale

TEST(ExportScaleTest, IntListKeepsOrderAndChecksIndexes) {
  // AddPairs appends both of its arguments, so the list is 5, 7, -3 after these calls.
  TcxExportIntList list;
  list.Add(5);
  list.AddPairs(7, -3);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.First(), 5);
  EXPECT_EQ(list.Last(), -3);
  EXPECT_EQ(list.GetItem(1), 7);
  list.SetItem(1, 70);
  EXPECT_EQ(list.GetItem(1), 70);
  EXPECT_GE(list.Capacity(), 1024);
  EXPECT_THROW(list.GetItem(3), EListError);
  EXPECT_THROW(list.SetItem(-1, 0), EListError);
  // 5000 pairs add 10000 items to the 3 already present, which gives 10003 and forces the storage
  // to grow past its starting capacity.
  for (int i = 0; i < 5000; ++i) list.AddPairs(i, i);
  EXPECT_EQ(list.Count(), 10003);
  EXPECT_EQ(list.Last(), 4999);
}

// Arrange sorts ascending and drops repeats, so {0, 50, 0, 120, 50} becomes {0, 50, 120}.
// VisibleCount is the number of gaps, Count minus 1, and GetDelta(i) is item i+1 minus item i,
// which gives 50 and 70.
TEST(ExportScaleTest, ArrangeSortsAndRemovesRepeats) {
  TcxExportScale scale;
  for (std::intptr_t v : {0, 50, 0, 120, 50}) scale.Add(v);
  scale.Arrange();
  ASSERT_EQ(scale.Count(), 3);
  EXPECT_EQ(scale.GetItem(0), 0);
  EXPECT_EQ(scale.GetItem(1), 50);
  EXPECT_EQ(scale.GetItem(2), 120);
  EXPECT_EQ(scale.VisibleCount(), 2);
  EXPECT_EQ(scale.GetDelta(0), 50);
  EXPECT_EQ(scale.GetDelta(1), 70);
  EXPECT_THROW(scale.GetDelta(2), EListError);
}

TEST(ExportScaleTest, LookupsFindBoundariesOnly) {
  TcxExportScale scale;
  // Each value goes in twice and in descending order, so Arrange has to both sort and remove
  // repeats to reach 41 boundaries, 0 to 400 in steps of 10.
  for (int i = 40; i >= 0; --i) scale.AddPairs(i * 10, i * 10);
  scale.Arrange();
  ASSERT_EQ(scale.Count(), 41);
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(scale.IndexOf(i * 10), i);

  int a = -1;
  int b = -1;
  // GetPosition turns two values into the indexes of their boundaries: 30 is index 3 and 120 is
  // index 12.
  scale.GetPosition(30, 120, a, b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 12);
  // The Ex form searches only indexes 5 to 40, and both 100 (index 10) and 400 (index 40) lie
  // inside that range.
  scale.GetPositionEx(100, 400, 5, 40, a, b);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 40);

  struct Miss {
    std::intptr_t value;
    int first;
    int last;
  };
  // Between two boundaries, outside the scale, and outside the index range searched.
  for (const Miss& m : {Miss{25, 0, 40}, Miss{-10, 0, 40}, Miss{410, 0, 40}, Miss{50, 6, 40}, Miss{300, 0, 20}}) {
    try {
      scale.IndexOfEx(m.value, m.first, m.last);
      ADD_FAILURE() << m.value;
    } catch (const EListError& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(m.value) + ")");
    }
  }
}

// ---------------------------------------------------------------------------------------
// Registry, interfaces, reference counting

// A provider that records the operations it receives.
class RecordingProvider final : public TcxCustomExportProvider, public IcxExportProvider {
 public:
  // Type 77 and its name are what the registry lists once this class is registered.
  static int ExportType() { return 77; }
  static std::string ExportName() { return "Recording"; }
  static TcxIntf<IcxExportProvider> Create(const std::string& name) {
    return TcxIntf<IcxExportProvider>(static_cast<IcxExportProvider*>(new RecordingProvider(name)));
  }
  static const TcxExportProviderClass& ClassInfo() {
    static const TcxExportProviderClass info{&ExportType, &ExportName, &Create};
    return info;
  }
  // alive counts live instances so the test can tell when the last reference has destroyed the
  // object, and lastFileName keeps the name the base constructor stored.
  static inline int alive = 0;
  static inline std::string lastFileName;

  // A successful query adds a reference, because the caller receives an interface pointer it must
  // release.
  bool QueryInterface(const TcxGUID& iid, void** obj) override {
    if (iid == IcxExportProvider::IID) {
      *obj = static_cast<IcxExportProvider*>(this);
      AddRef();
      return true;
    }
    return TcxCustomExportProvider::QueryInterface(iid, obj);
  }
  int AddRef() override { return TcxCustomExportProvider::AddRef(); }
  int Release() override { return TcxCustomExportProvider::Release(); }

  std::vector<std::string> calls;

  void Commit() override { calls.push_back("Commit"); }
  const TcxCacheCellStyle* StyleOfCell(int, int) override { return nullptr; }
  const TcxCacheCellStyle* StyleAt(int) override { return nullptr; }
  int AddStyle(TcxCacheCellStyle&) override { return 0; }
  void PutBoolean(int c, int r, bool v) override { Log("Boolean", c, r, v ? "true" : "false"); }
  void PutCurrency(int c, int r, std::int64_t v) override { Log("Currency", c, r, std::to_string(v)); }
  void PutFloat(int c, int r, double v) override { Log("Float", c, r, Num(v)); }
  void PutDateTime(int c, int r, double v) override { Log("DateTime", c, r, Num(v)); }
  void PutInteger(int c, int r, std::int32_t v) override { Log("Integer", c, r, std::to_string(v)); }
  void PutText(int c, int r, std::string_view v) override { Log("Text", c, r, std::string(v)); }
  void PutWideText(int c, int r, std::u16string_view v) override {
    Log("WideText", c, r, std::string(v.begin(), v.end()));
  }
  void ApplyStyle(int, int, int) override {}
  void CopyStyle(int, int, int, int) override {}
  void ApplyStyleRecord(int, int, const TcxCacheCellStyle&) override {}
  void ApplyMergedStyle(int, int, int, int, int) override {}
  void MergeRange(int, int, int, int) override {}
  // Forwards to cxExportValue, so the PutValue tests check the shared dispatch and not this class.
  void PutValue(int c, int r, const ExportValue& v) override { cxExportValue(*this, c, r, v); }
  void DefineColumnWidth(int, int) override {}
  void DefineDefaultStyle(const TcxCacheCellStyle&) override {}
  void DefineSize(int, int, bool) override {}
  void DefineRowHeight(int, int) override {}
  void PutGraphic(int, int, std::span<const std::uint8_t>) override {}
  void PutImage(int, int, std::span<const std::uint8_t>) override {}
  bool AcceptsImages() override { return false; }

 private:
  explicit RecordingProvider(const std::string& name) : TcxCustomExportProvider(name) {
    ++alive;
    lastFileName = FFileName;
  }
  ~RecordingProvider() override { --alive; }
  // Seventeen significant digits print a double exactly enough to tell values apart, for example
  // 1.2345600000000001.
  static std::string Num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
  }
  void Log(const char* op, int c, int r, const std::string& v) {
    calls.push_back(std::string(op) + " " + std::to_string(c) + "," + std::to_string(r) + " " + v);
  }
};

// A class that claims the XLS type under another identity.
int TypeOne() { return 1; }

TEST(ExportRegistryTest, RegistrationRules) {
  // Claims type 1, which the XLS provider already holds, and has no name function.
  const TcxExportProviderClass impostor{&TypeOne, nullptr, &RecordingProvider::Create};
  // Registration rejects null, a class already registered and a type already taken; it accepts
  // RecordingProvider the first time and rejects it the second time.
  EXPECT_FALSE(TcxExport::RegisterProviderClass(nullptr));
  EXPECT_FALSE(TcxExport::RegisterProviderClass(&TcxXLSExportProvider::ClassInfo()));
  EXPECT_FALSE(TcxExport::RegisterProviderClass(&impostor));
  EXPECT_TRUE(TcxExport::RegisterProviderClass(&RecordingProvider::ClassInfo()));
  EXPECT_FALSE(TcxExport::RegisterProviderClass(&RecordingProvider::ClassInfo()));

  std::vector<std::pair<int, std::string>> listed;
  TcxExport::SupportExportTypes([&](int type, const std::string& name) { listed.emplace_back(type, name); });
  // The listing follows type order, with the three built-in types before 77.
  EXPECT_EQ(listed, (std::vector<std::pair<int, std::string>>{{1, "Export to MS Excel (*.xls)"},
                                                                {2, "Export to MS Excel 2007 (*.xlsx)"},
                                                                {3, "CSV (*.csv)"},
                                                                {77, "Recording"}}));
  std::vector<int> types;
  TcxExport::SupportTypes([&](int type) { types.push_back(type); });
  EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 77}));

  // Each type with no registered class throws, and the message carries the number.
  for (int type : {0, 4, 8, -1}) {
    try {
      TcxExport::Provider(type, "x.xls");
      ADD_FAILURE() << type;
    } catch (const EcxExportData& e) {
      EXPECT_EQ(std::string(e.what()), "Unsupported export type: " + std::to_string(type));
    }
  }

  // The provider lives as long as one reference holds it.
  ASSERT_EQ(RecordingProvider::alive, 0);
  {
    TcxIntf<IcxExportProvider> p = TcxExport::Provider(77, "dir/page.xls");
    EXPECT_EQ(RecordingProvider::alive, 1);
    // The provider receives the file name after cxUnifyFileName.
    EXPECT_EQ(RecordingProvider::lastFileName, cxUnifyFileName("dir/page.xls"));
    // The second interface pointer holds its own reference, so resetting p alone leaves the
    // provider alive.
    TcxIntf<IcxUnknown> other = Supports<IcxUnknown>(p);
    ASSERT_TRUE(other);
    EXPECT_FALSE(Supports<IcxNameExportProvider>(p));
    p.reset();
    EXPECT_EQ(RecordingProvider::alive, 1);
    other.reset();
    EXPECT_EQ(RecordingProvider::alive, 0);
  }
}

TEST(ExportRegistryTest, TheXlsProviderOffersItsInterfacesAndLivesUntilTheLastRelease) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The process id in the name keeps parallel runs apart. count() tallies entries starting with
  // ".orvant-", which is the file being written.
  const std::string name = (dir / ("orvant-intf-" + std::to_string(::getpid()) + ".xls")).string();
  auto count = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      n += e.path().filename().string().rfind(".orvant-", 0) == 0;
    return n;
  };
  const int before = count();
  TcxIntf<IcxExportProvider> provider = TcxExport::Provider(1, name);
  ASSERT_TRUE(provider);
  EXPECT_EQ(count(), before + 1);  // the file being written exists from creation on
  TcxIntf<IcxNameExportProvider> names = Supports<IcxNameExportProvider>(provider);
  EXPECT_TRUE(names);
  EXPECT_FALSE(Supports<IcxCellInternalCache>(provider));
  EXPECT_FALSE(Supports<IcxExportWithSeparators>(provider));
  EXPECT_FALSE(provider->AcceptsImages());
  provider.reset();
  EXPECT_EQ(count(), before + 1);  // still held through IcxNameExportProvider
  names.reset();
  EXPECT_EQ(count(), before);
  // Once the last reference is released, the file being written is gone and no file exists under
  // the requested name.
  EXPECT_FALSE(std::filesystem::exists(name));
}

// ---------------------------------------------------------------------------------------
// PutValue dispatch

ExportBcd Bcd(const std::string& text) {
  ExportBcd bcd;
  std::string digits;
  int places = 0;
  bool point = false;
  for (char c : text) {
    if (c == '-') bcd.SignSpecialPlaces |= 0x80;
    if (c == '.') point = true;
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      places += point;
    }
  }
  bcd.Precision = static_cast<std::uint8_t>(digits.size());
  bcd.SignSpecialPlaces = static_cast<std::uint8_t>(bcd.SignSpecialPlaces | places);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const auto d = static_cast<std::uint8_t>(digits[i] - '0');
    bcd.Fraction[i / 2] = static_cast<std::uint8_t>(bcd.Fraction[i / 2] | (i % 2 == 0 ? d << 4 : d));
  }
  return bcd;
}

TEST(PutValueTest, EachKindGoesToItsOperation) {
  struct Case {
    ExportValue value;
    std::vector<std::string> calls;
  };
  // Int64 goes to Float. Narrow text loses its carriage returns but wide text keeps them. A
  // decimal goes to Currency, scaled by 10000, when it is exact to 4 places and fits in 64 bits:
  // 12.34 gives 123400, and trailing zeros do not matter. 1.23456 needs a fifth place, so it goes
  // to Float. 922337203685477.5808 is one past the largest 64-bit value, so it becomes Float,
  // while its negative is exactly the smallest value and stays Currency. Empty and Null make no
  // call.
  const std::vector<Case> cases = {
      {ExportValue::Int32(-5), {"Integer 1,2 -5"}},
      {ExportValue::Int64(1ll << 40), {"Float 1,2 1099511627776"}},
      {ExportValue::Double(0.5), {"Float 1,2 0.5"}},
      {ExportValue::Currency(123400), {"Currency 1,2 123400"}},
      {ExportValue::DateTime(41000.5), {"DateTime 1,2 41000.5"}},
      {ExportValue::Boolean(true), {"Boolean 1,2 true"}},
      {ExportValue::Text("a\rb\r"), {"Text 1,2 ab"}},
      {ExportValue::WideText(u"a\rb"), {"WideText 1,2 a\rb"}},
      {ExportValue::Decimal(Bcd("12.34")), {"Currency 1,2 123400"}},
      {ExportValue::Decimal(Bcd("-0.0001")), {"Currency 1,2 -1"}},
      {ExportValue::Decimal(Bcd("12.340000")), {"Currency 1,2 123400"}},
      {ExportValue::Decimal(Bcd("1.23456")), {"Float 1,2 1.2345600000000001"}},
      {ExportValue::Decimal(Bcd("922337203685477.5807")), {"Currency 1,2 9223372036854775807"}},
      {ExportValue::Decimal(Bcd("922337203685477.5808")), {"Float 1,2 922337203685477.62"}},
      {ExportValue::Decimal(Bcd("-922337203685477.5808")), {"Currency 1,2 -9223372036854775808"}},
      {ExportValue(), {}},
      {ExportValue::Null(), {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // A new provider for each case starts with an empty call list.
    TcxIntf<IcxExportProvider> p = RecordingProvider::Create("values");
    p->PutValue(1, 2, cases[i].value);
    EXPECT_EQ(static_cast<RecordingProvider*>(p.get())->calls, cases[i].calls);
  }
}

// ---------------------------------------------------------------------------------------
// Text helpers

TEST(TextHelpersTest, Helpers) {
  // Carriage returns are dropped in both text widths. The file name part is what follows the last
  // slash, or empty when the path ends in a slash. "High" means any unit of 0x80 or more, and
  // invalid UTF-8 becomes U+FFFD.
  EXPECT_EQ(cxRemoveCarriageReturns(std::string_view("\ra\r\nb\r")), "a\nb");
  EXPECT_EQ(cxRemoveCarriageReturns(std::u16string_view(u"\r\r")), u"");
  EXPECT_EQ(cxExtractFileNamePart("/home/user/Фізика.xls"), "Фізика.xls");
  EXPECT_EQ(cxExtractFileNamePart("page.xls"), "page.xls");
  EXPECT_EQ(cxExtractFileNamePart("/home/user/"), "");
  EXPECT_TRUE(cxHasHighCharacters(std::string_view("abcЖ")));
  EXPECT_FALSE(cxHasHighCharacters(std::string_view("abc\x7F")));
  EXPECT_TRUE(cxHasHighCharacters(std::u16string_view(u"a\u0080")));
  EXPECT_FALSE(cxHasHighCharacters(std::u16string_view(u"a\u007F")));
  EXPECT_EQ(cxUtf8ToUtf16("Київ 😀"), u"Київ 😀");
  EXPECT_EQ(cxUtf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(cxFormatResourceString(scxUnsupportedExport, 12), "Unsupported export type: 12");
}

}  // namespace
