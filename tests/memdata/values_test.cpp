#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "memdata/bcd.h"
#include "memdata/codepage.h"
#include "memdata/collation.h"
#include "memdata/errors.h"
#include "memdata/field.h"
#include "memdata/variant.h"

using namespace memdata;

namespace {

TBcd FromBytes(std::initializer_list<std::uint8_t> bytes) {
  TBcd b;
  std::uint8_t raw[34] = {};
  std::size_t i = 0;
  for (auto x : bytes) raw[i++] = x;
  std::memcpy(&b, raw, 34);
  return b;
}

std::vector<std::uint8_t> ToBytes(const TBcd& b) {
  std::vector<std::uint8_t> out(34);
  std::memcpy(out.data(), &b, 34);
  return out;
}

} // namespace

TEST(Bcd, StoredValuesReadAsExactDecimals) {
  struct Case {
    std::initializer_list<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{0x02, 0x00, 0x20}, "20"},
      {{0x04, 0x01, 0x10, 0x00}, "100"},
      {{0x06, 0x04, 0x33, 0x33, 0x33}, "33.3333"},
      {{0x0E, 0x0D, 0x65, 0x21, 0x73, 0x91, 0x30, 0x43, 0x40}, "6.521739130434"},
      {{0x0A, 0x02}, "0"},
      {{0x00, 0x00}, "0"},
      {{0x04, 0x82, 0x01, 0x25}, "-1.25"},
      {{0x02, 0x80}, "0"},  // a negative zero reads as zero
  };
  for (const auto& c : cases) EXPECT_EQ(BcdToString(FromBytes(c.bytes)), c.text) << c.text;
}

TEST(Bcd, TextEntersTheCanonicalLayout) {
  struct Case {
    const char* text;
    std::vector<std::uint8_t> prefix;  // precision, sign/places, digits
  } cases[] = {
      {"20", {0x02, 0x00, 0x20}},
      {"33.3333", {0x06, 0x04, 0x33, 0x33, 0x33}},
      {"6.521739130434", {0x0E, 0x0C, 0x06, 0x52, 0x17, 0x39, 0x13, 0x04, 0x34}},
      {"100.000", {0x04, 0x00, 0x01, 0x00}},
      {"0", {0x0A, 0x02, 0x00}},
      {"-0.00", {0x0A, 0x02, 0x00}},
      {"5", {0x02, 0x00, 0x05}},
      {"-1.5", {0x02, 0x81, 0x15}},
      {"0.05", {0x02, 0x02, 0x05}},
      {"+007.50", {0x02, 0x01, 0x75}},
  };
  for (const auto& c : cases) {
    TBcd b;
    ASSERT_TRUE(BcdFromString(c.text, b)) << c.text;
    auto bytes = ToBytes(b);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix) << c.text;
    for (std::size_t i = c.prefix.size(); i < 34; ++i) EXPECT_EQ(bytes[i], 0) << c.text << " byte " << i;
  }
}

TEST(Bcd, RejectsWhatIsNoPlainDecimal) {
  for (const char* text : {"", "-", ".", "1e5", "1.2.3", "abc", " 1", "1 ", "0x10",
                           "12345678901234567890123456789012345678901234567890123456789012345"}) {
    TBcd b;
    EXPECT_FALSE(BcdFromString(text, b)) << text;
  }
}

TEST(Bcd, ComparesValuesNotLayouts) {
  auto d = [](const char* s) {
    TBcd b;
    EXPECT_TRUE(BcdFromString(s, b));
    return b;
  };
  EXPECT_EQ(BcdCompare(d("1.50"), FromBytes({0x04, 0x02, 0x01, 0x50})), 0);
  EXPECT_EQ(BcdCompare(d("0.15"), FromBytes({0x04, 0x03, 0x01, 0x50})), 0);
  EXPECT_EQ(BcdCompare(FromBytes({0x04, 0x01, 0x10, 0x00}), d("100")), 0);
  EXPECT_LT(BcdCompare(d("-2"), d("-1.5")), 0);
  EXPECT_LT(BcdCompare(d("0.5"), d("0.51")), 0);
  EXPECT_GT(BcdCompare(d("10"), d("9.99")), 0);
  EXPECT_LT(BcdCompare(d("-0.1"), d("0")), 0);
}

TEST(Bcd, DamagedBytesStayWithinBounds) {
  // Precision beyond 64, places beyond precision and nibbles above 9 come from outside bytes.
  TBcd b = FromBytes({0xFF, 0x7F, 0xAB, 0xCD});
  std::string s = BcdToString(b);
  EXPECT_FALSE(s.empty());
  EXPECT_EQ(BcdCompare(b, b), 0);
}

TEST(Variant, Conversions) {
  EXPECT_EQ(Variant(42).AsString(), "42");
  EXPECT_EQ(Variant("17").AsInteger(), 17);
  EXPECT_EQ(Variant(2.5).AsString(), "2.5");
  EXPECT_EQ(Variant::Decimal("12.340").AsString(), "12.34");
  EXPECT_DOUBLE_EQ(Variant::Decimal("12.34").AsDouble(), 12.34);
  EXPECT_EQ(Variant(Currency{12345}).AsString(), "1.2345");
  EXPECT_EQ(Variant::Decimal("1.25").AsCurrency().scaled, 12500);
  EXPECT_EQ(Variant(static_cast<long long>(5000000000LL)).AsInt64(), 5000000000LL);
  EXPECT_THROW((void)Variant(static_cast<long long>(5000000000LL)).AsInteger(), EConvertError);
  EXPECT_THROW((void)Variant("x1").AsInteger(), EConvertError);
  EXPECT_THROW((void)Variant().AsDateTime(), EConvertError);
  EXPECT_EQ(Variant().AsString(), "");
  EXPECT_TRUE(Variant() == Variant::Null());
  EXPECT_TRUE(Variant(1) == Variant(static_cast<long long>(1)));
  EXPECT_FALSE(Variant(1) == Variant("1"));
  EXPECT_TRUE(Variant::Decimal("1.0") == Variant::Decimal("1"));
}

TEST(Variant, DateTimesRoundTripThroughTheStoredDayNumbers) {
  struct Case {
    int y, m, d, h, mi, s, ms;
    std::int32_t day;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 693594},
      {1, 1, 1, 0, 0, 0, 0, 1},
      {2014, 6, 15, 13, 45, 30, 250, 735399},
      {1800, 3, 1, 6, 0, 0, 0, 657131},
  };
  for (const auto& c : cases) {
    DateTime dt = EncodeDateTime(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms);
    TimeStamp ts = DateTimeToTimeStamp(dt);
    EXPECT_EQ(ts.date, c.day) << c.y;
    EXPECT_EQ(ts.time, ((c.h * 60 + c.mi) * 60 + c.s) * 1000 + c.ms) << c.y;
    int y, m, d, h, mi, s, ms;
    DecodeDateTime(dt, y, m, d, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, m, d, h, mi, s, ms}), std::vector<int>({c.y, c.m, c.d, c.h, c.mi, c.s, c.ms}));
  }
  EXPECT_EQ(Variant("2014-06-15 13:45:30").AsDateTime(), EncodeDateTime(2014, 6, 15, 13, 45, 30));
  EXPECT_THROW((void)Variant("2014-02-30").AsDateTime(), EConvertError);
}

// Stored day numbers span all 32 bits (a stream may hold any of them): reading one and storing
// the value again must neither overflow nor change it; values no layout can hold are refused.
TEST(DateFields, ExtremeStoredValuesReadAndStoreBackWithoutOverflow) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct IntCase {
    TFieldType type;
    std::int32_t stored;
  } ints[] = {
      {ftDate, kMin}, {ftDate, kMin + 1}, {ftDate, -1}, {ftDate, 0}, {ftDate, 1}, {ftDate, kDateDelta}, {ftDate, kMax},
      {ftTime, 0},    {ftTime, 86399999}, {ftTime, kMin}, {ftTime, kMax},
  };
  for (const auto& c : ints) {
    auto f = CreateField(c.type, "D", 0);
    std::uint8_t in[4], out[4] = {};
    std::memcpy(in, &c.stored, 4);
    const Variant v = f->ValueFromData(in);
    ASSERT_EQ(v.Type(), VarType::DateTime) << c.stored;
    if (c.type == ftDate) {
      EXPECT_EQ(v.AsDouble(), static_cast<double>(std::int64_t{c.stored} - kDateDelta)) << c.stored;
    }
    ASSERT_NO_THROW(f->DataFromValue(v, out)) << c.stored;
    // A time keeps only its time of day; a day number comes back whole.
    if (c.type == ftDate || (c.stored >= 0 && c.stored < 86400000)) {
      EXPECT_EQ(std::memcmp(in, out, 4), 0) << c.stored;
    }
    (void)v.AsString();
  }
  // Milliseconds since day 1 as a double: beyond the 32-bit days, or no number, reads as day 0.
  const double msPerDay = 86400000.0;
  struct DoubleCase {
    double stored;
    bool readsAsZero;
  } doubles[] = {
      {msPerDay * (kDateDelta + 1), false},
      {msPerDay * 735399 + 49530250, false},
      {msPerDay * (kMax - 2.0), false},
      {msPerDay * (kMin + 2.0), false},
      {msPerDay * kMax, true},
      {msPerDay * kMin, true},
      {1e300, true},
      {-1e300, true},
      {std::numeric_limits<double>::infinity(), true},
      {std::numeric_limits<double>::quiet_NaN(), true},
  };
  for (const auto& c : doubles) {
    auto f = CreateField(ftDateTime, "DT", 0);
    std::uint8_t in[8], out[8] = {};
    std::memcpy(in, &c.stored, 8);
    const Variant v = f->ValueFromData(in);
    if (c.readsAsZero) {
      EXPECT_EQ(v.AsDouble(), 0.0) << c.stored;
    } else {
      EXPECT_NE(v.AsDouble(), 0.0) << c.stored;
    }
    ASSERT_NO_THROW(f->DataFromValue(v, out)) << c.stored;
    (void)v.AsString();
  }
  // Application values without a stored form, into every date layout.
  for (TFieldType type : {ftDate, ftTime, ftDateTime, ftTimeStamp}) {
    auto f = CreateField(type, "X", 0);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(f->DataSize()));
    for (double bad : {1e300, -1e300, 3e9, -3e9, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
      EXPECT_THROW(f->DataFromValue(Variant(DateTime{bad}), out.data()), EConvertError) << static_cast<int>(type) << " " << bad;
  }
  // A time stamp holds years 1 to 65535 only.
  auto ts = CreateField(ftTimeStamp, "TS", 0);
  std::uint8_t tsOut[16];
  EXPECT_THROW(ts->DataFromValue(Variant(DateTime{EncodeDateTime(1, 1, 1).value - 1.0}), tsOut), EConvertError);
  EXPECT_THROW(ts->DataFromValue(Variant(DateTime{static_cast<double>(kMax - kDateDelta)}), tsOut), EConvertError);
  ASSERT_NO_THROW(ts->DataFromValue(Variant(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)), tsOut));
  EXPECT_EQ(ts->ValueFromData(tsOut).AsString(), "9999-12-31 23:59:59.999");
}

TEST(Codepage, Windows1251RoundTripAndReplacement) {
  const std::string ukr = "Вінницька область, м.Жмеринка: ґ Ґ є Є ї Ї і І №";
  std::string cp = Utf8ToCp1251(ukr);
  EXPECT_EQ(cp.size(), 48u);
  EXPECT_EQ(static_cast<unsigned char>(cp[0]), 0xC2);  // В
  EXPECT_EQ(Cp1251ToUtf8(cp), ukr);
  EXPECT_EQ(Utf8ToCp1251("a€b"), std::string("a\x88" "b"));
  EXPECT_EQ(Utf8ToCp1251("日本"), "??");
  EXPECT_EQ(Utf8ToCp1251("x\xff" "y"), "x?y");  // not UTF-8
  EXPECT_EQ(Cp1251ToUtf8(std::string(1, '\x98')), "\xC2\x98");
  // Letters spelt with combining marks are composed before they are encoded.
  struct Decomposed {
    const char* utf8;
    const char* cp1251;
  } decomposed[] = {
      {"\xD1\x96\xCC\x88", "\xBF"},                  // і + diaeresis: ї
      {"\xD0\x86\xCC\x88", "\xAF"},                  // І + diaeresis: Ї
      {"\xD0\xB8\xCC\x86", "\xE9"},                  // и + breve: й
      {"\xD0\x9A\xD0\xB8\xD1\x96\xCC\x88\xD0\xB2", "\xCA\xE8\xBF\xE2"},  // Киї(decomposed)в
      {"a\xCC\x81", "?"},                             // á has no byte: "?", not "a?"
      {"\xCC\x88", "?"},                               // a lone combining mark
      {"\xD1\x96\xCC\x88\xFF", "\xBF?"},            // composed up to a byte that is no UTF-8
  };
  for (const auto& d : decomposed) EXPECT_EQ(Utf8ToCp1251(d.utf8), std::string(d.cp1251)) << d.utf8;
  for (int b = 0x80; b < 0x100; ++b) {  // every byte survives a round trip
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), one) << b;
  }
}

TEST(Collation, UkrainianAlphabetOrderAndCase) {
  SetCollationLocale("uk_UA");
  // Ukrainian order: г < ґ < д, е < є < ж, и < і < ї < й.
  EXPECT_LT(CompareUtf8("гора", "ґанок", false), 0);
  EXPECT_LT(CompareUtf8("ґанок", "дім", false), 0);
  EXPECT_LT(CompareUtf8("ера", "єва", false), 0);
  EXPECT_LT(CompareUtf8("ірпінь", "їжак", false), 0);
  EXPECT_LT(CompareUtf8("їжак", "йод", false), 0);
  EXPECT_NE(CompareUtf8("Київ", "київ", false), 0);
  EXPECT_EQ(CompareUtf8("Київ", "київ", true), 0);
  EXPECT_NE(CompareUtf8("е", "є", true), 0);  // a different letter, not a case
  EXPECT_EQ(CompareCp1251(Utf8ToCp1251("Жмеринка"), Utf8ToCp1251("ЖМЕРИНКА"), true), 0);
}

TEST(Collation, EqualityFastPathAgreesWithTheCollator) {
  SetCollationLocale("uk_UA");
  struct Case {
    const char* a;
    const char* b;
    bool ci;
  } cases[] = {
      {"0510300000", "0510300000", false}, {"0510300000", "0510300001", false}, {"abc", "ABC", true},
      {"abc", "ABC", false},               {"a b", "ab", false},                {"", "", false},
      {"Київ", "КИЇВ", true},              {"Київ", "Київ ", false},
  };
  for (const auto& c : cases) {
    std::string a = Utf8ToCp1251(c.a), b = Utf8ToCp1251(c.b);
    EXPECT_EQ(EqualCp1251(a, b, c.ci), CompareCp1251(a, b, c.ci) == 0) << c.a << " / " << c.b;
  }
}

// Apostrophes and hyphens weigh nothing at the first level, as in dictionaries; between names
// that differ only by them the one without comes first. Spaces, dots, digits and "№" keep
// their places. Each pair is in ascending order, by case and without.
TEST(Collation, ApostrophesAndHyphensAreLeftOutAtTheFirstLevel) {
  SetCollationLocale("uk_UA");
  struct Pair {
    const char* a;
    const char* b;
  } ascending[] = {
      {"Марківська", "Мар'янівська"},          // "'" once sorted before every letter
      {"Марківська", "Мар’янівська"},
      {"Марянівка", "Мар'янівська"},           // decided by the letters after the mark
      {"Могилівка", "Могилів-Подільський"},    // "-" once sorted before every letter
      {"Марянівська", "Мар'янівська"},         // the same letters: without the mark first
      {"Могилівподільський", "Могилів-Подільський"},
      {"Мар'янівська", "Мар’янівська"},        // the apostrophes differ as letter case does
      {"Нова Ушиця", "Новаків"},               // a space still sorts before every letter
      {"м.Ялта", "Марківка"},                  // and so does a dot
      {"Школа 2", "Школа а"},                  // digits before letters
      {"Школа я", "Школа №1"},                 // "№" reads as "No", after the Cyrillic letters
  };
  for (const auto& p : ascending) {
    const std::string a = Utf8ToCp1251(p.a), b = Utf8ToCp1251(p.b);
    // Two apostrophes differ as letter case does: equal when case is ignored.
    const bool caseOnly = std::string_view(p.a) == "Мар'янівська" && std::string_view(p.b) == "Мар’янівська";
    for (bool ci : {false, true}) {
      const int expected = caseOnly && ci ? 0 : -1;
      EXPECT_EQ(CompareUtf8(p.a, p.b, ci), expected) << p.a << " < " << p.b << " ci=" << ci;
      EXPECT_EQ(CompareUtf8(p.b, p.a, ci), -expected) << p.b << " > " << p.a << " ci=" << ci;
      EXPECT_EQ(CompareCp1251(a, b, ci), expected) << p.a << " < " << p.b << " ci=" << ci;
    }
  }
  // The modifier letter apostrophe, which Windows-1251 cannot hold, in wide text.
  EXPECT_LT(CompareUtf8("Марківська", "Марʼянівська", false), 0);
  EXPECT_LT(CompareUtf8("Марянівська", "Марʼянівська", false), 0);
  // Ignoring case, the three apostrophes are one mark; the marks still tell names apart.
  EXPECT_EQ(CompareUtf8("Мар'янівська", "МАР’ЯНІВСЬКА", true), 0);
  EXPECT_EQ(CompareUtf8("Мар'янівська", "Марʼянівська", true), 0);
  EXPECT_NE(CompareUtf8("Мар'янівська", "Марянівська", true), 0);
  EXPECT_NE(CompareUtf8("Мар'янівська", "Мар-янівська", true), 0);
  EXPECT_FALSE(EqualCp1251(Utf8ToCp1251("Кам'янка"), Utf8ToCp1251("Камянка"), true));
  EXPECT_TRUE(EqualCp1251(Utf8ToCp1251("Кам'янка"), Utf8ToCp1251("КАМ’ЯНКА"), true));
}

TEST(Collation, NamesCompareWithoutCase) {
  EXPECT_TRUE(SameTextIgnoringCase("mdEng", "MDENG"));
  EXPECT_TRUE(SameTextIgnoringCase("Назва", "НАЗВА"));
  EXPECT_FALSE(SameTextIgnoringCase("mdEng", "mdEng_A"));
}
