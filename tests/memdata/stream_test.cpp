// The table stream: what the writer produces, what each generation's reader accepts, and
// what damaged input does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/strings.h"
#include "memdata/codepage.h"
#include "memdata/memdataset.h"
#include "result_table.h"
#include "stream_builder.h"

using namespace memdata;
using testing_streams::StreamBuilder;

namespace {

// Serialises the whole table through an in-memory stream and returns the bytes, which tests
// compare with builder output byte for byte.
std::vector<std::uint8_t> Save(TdxMemData& t) {
  TMemoryStream out;
  t.SaveToStream(out);
  return out.Bytes();
}

// Tests that call this expect no exception; rejected input is checked by calling LoadFromStream
// directly.
void Load(TdxMemData& t, const std::vector<std::uint8_t>& bytes) {
  TMemoryStream in(bytes);
  t.LoadFromStream(in);
}

std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> b) { return b; }

// One field per type code 1..29, in code order, with the sizes a stream declares for them.
struct TypeSpec {
  int code;
  int declared;
};
// For fixed kinds the declared size is the value's byte width, which the record writers below use
// for both present and null values; blobs declare 0.
const TypeSpec kAllTypes[] = {
    {1, 12}, {2, 2},   {3, 4},   {4, 2},   {5, 2},  {6, 8},   {7, 8},  {8, 34}, {9, 4},  {10, 4},
    {11, 8}, {12, 4},  {13, 0},  {14, 0},  {15, 0}, {16, 0},  {17, 0}, {18, 0}, {19, 0}, {20, 7},
    {21, 8}, {22, 38}, {23, 16}, {24, 34}, {25, 0}, {26, 4},  {27, 1}, {28, 1}, {29, 10},
};

void AddAllTypeFields(TdxMemData& t) {
  for (const auto& s : kAllTypes) {
    TFieldType type = FieldTypeFromCode(s.code);
    // Only string types take their size from the list; every other field is created with size 0.
    int size = IsStringType(type) ? s.declared : 0;
    t.AddField(CreateField(type, std::string("F") + std::to_string(s.code), size));
  }
}

// A stream of every type code with two records: one with a value in every field and one
// with every value null (or empty, for blobs).
std::vector<std::uint8_t> AllTypesStream() {
  StreamBuilder b;
  b.Header().Count(29);
  for (const auto& s : kAllTypes) b.Field(base::Cat("F", std::to_string(s.code)), static_cast<std::int16_t>(s.code), s.declared);
  // Record 1.
  for (const auto& s : kAllTypes) {
    TFieldType type = FieldTypeFromCode(s.code);
    // Each kind has its own record layout, matching the builder's Blob, Str and
    // presence-byte-plus-bytes forms.
    switch (StreamKindOf(type)) {
      case TStreamKind::Blob: b.Blob("blob" + std::to_string(s.code)); break;
      case TStreamKind::String:
        if (type == ftWideString) {
          // The count is in characters, not bytes: three two-byte characters follow.
          b.Raw({1}).Le<std::int32_t>(3).Raw({0x1A, 0x04, 0x38, 0x04, 0x57, 0x04});  // "Киї"
        } else {
          b.Str(type == ftGuid ? "{00000000-0000-0000-0000-000000000001}" : "\xCA\xE8\xBF\xE2");
        }
        break;
      case TStreamKind::Fixed: {
        b.Raw({1});
        // Byte i of the field with code c is c+i, so every fixed field holds a distinct pattern
        // and a misplaced column changes the saved stream.
        for (int i = 0; i < s.declared; ++i) b.Raw({static_cast<std::uint8_t>(s.code + i)});
        break;
      }
    }
  }
  // Record 2.
  for (const auto& s : kAllTypes) {
    TFieldType type = FieldTypeFromCode(s.code);
    switch (StreamKindOf(type)) {
      // Blobs carry no presence byte, so an empty blob is how the second record leaves them out;
      // the check at the end of the round-trip test expects it to read back as null.
      case TStreamKind::Blob: b.Blob(""); break;
      case TStreamKind::String: b.NullStr(); break;
      case TStreamKind::Fixed: b.Null(static_cast<std::size_t>(s.declared)); break;
    }
  }
  return b.Data();
}

} // namespace

TEST(StreamWriter, EmptyResultTableIsTheHeaderAndFifteenDescriptors) {
  TdxMemData t;
  testing_tables::AddResultFields(t);
  t.Open();
  auto bytes = Save(t);
  // 15 header bytes ("Ver", the eight-byte version and the count) plus 211 for fifteen descriptors
  // of eight fixed bytes and a zero-terminated name each; no record bytes follow.
  EXPECT_EQ(bytes.size(), 226u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 15),
            Bytes({'V', 'e', 'r', 0x8F, 0xC2, 0xF5, 0x28, 0x5C, 0x8F, 0xFE, 0x3F, 15, 0, 0, 0}));
  // First descriptor: ID, 10 characters, ftString, name length 3.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 15, bytes.begin() + 26), Bytes({10, 0, 0, 0, 1, 0, 3, 0, 'I', 'D', 0}));

  TdxMemData again;
  testing_tables::AddResultFields(again);
  // A stream with no records still opens the table on load.
  Load(again, bytes);
  EXPECT_TRUE(again.Active());
  EXPECT_EQ(again.RecordCount(), 0);
}

TEST(StreamWriter, RecordLayoutOfNullsAndEmptyStrings) {
  TdxMemData t;
  t.Add<TStringField>("ParentID", 10);
  t.Add<TIntegerField>("N");
  t.Open();
  t.Append();  // ParentID null, N null
  t.Post();
  t.Append();
  t.FieldByName("ParentID").SetValue("");  // present but empty
  t.FieldByName("N").SetValue(7);
  t.Post();
  auto bytes = Save(t);
  // The tail holds both records: 1 for the null string, 5 for the null integer (presence 0 and
  // four zeros), 1+4 for the empty string (presence 1 and length 0) and 5 for the integer 7.
  std::vector<std::uint8_t> records(bytes.end() - (1 + 5 + 1 + 4 + 5), bytes.end());
  EXPECT_EQ(records, Bytes({0, 0, 0, 0, 0, 0, /* record 2 */ 1, 0, 0, 0, 0, 1, 7, 0, 0, 0}));

  TdxMemData back;
  back.Add<TStringField>("ParentID", 10);
  back.Add<TIntegerField>("N");
  Load(back, bytes);
  back.First();
  // Null and empty differ only in the presence byte, and that difference survives the load.
  EXPECT_TRUE(back.FieldByName("ParentID").IsNull());
  back.Next();
  EXPECT_FALSE(back.FieldByName("ParentID").IsNull());
  EXPECT_EQ(back.FieldByName("ParentID").AsString(), "");
}

TEST(StreamRoundTrip, EveryTypeCodeReproducesTheStream) {
  auto stream = AllTypesStream();
  TdxMemData t;
  AddAllTypeFields(t);
  Load(t, stream);
  ASSERT_EQ(t.RecordCount(), 2);
  // Loading then saving reproduces every byte, so the reader must keep each value exactly as
  // stored, nulls included.
  EXPECT_EQ(Save(t), stream);
  t.First();
  EXPECT_EQ(t.FieldByName("F1").AsString(), "Київ");
  EXPECT_EQ(t.FieldByName("F20").AsString(), "Киї");
  EXPECT_EQ(t.FieldByName("F13").AsString(), "blob13");
  t.Next();
  for (const auto& s : kAllTypes) EXPECT_TRUE(t.FieldByName(base::Cat("F", std::to_string(s.code))).IsNull()) << s.code;
}

TEST(StreamRoundTrip, TablesMadeFromTheStreamsOwnFieldsReproduceIt) {
  auto stream = AllTypesStream();
  TdxMemData t;
  TMemoryStream in(stream);
  t.CreateFieldsFromStream(in);
  // CreateFieldsFromStream takes sizes and types from the descriptors; the added RecId is not
  // written back, as the identical saved stream shows.
  EXPECT_EQ(t.FieldCount(), 30);  // RecId and the 29
  EXPECT_EQ(t.FieldByName("F1").Size(), 12);
  EXPECT_EQ(t.FieldByName("F20").DataType(), ftWideString);
  Load(t, stream);
  EXPECT_EQ(Save(t), stream);
}

// The four generations of the format, each read into a table laid out as the writer would
// lay out the same data; saving it again gives the 1.91 stream.
TEST(StreamReader, OlderGenerationsReadIntoTheSameRecords) {
  // The 1.91 layout: strings as presence, length and characters (the wide one counts two
  // characters in four bytes), the integer with a presence byte, and record 2 all null.
  auto expected = StreamBuilder()
                      .Header()
                      .Count(3)
                      .Field("Name", 1, 8)
                      .Field("W", 20, 4)
                      .Field("N", 3, 4)
                      .Str("abc")
                      .Raw({1})
                      .Le<std::int32_t>(2)
                      .Raw({'h', 0, 'i', 0})
                      .FixedValue<std::int32_t>(5)
                      .NullStr()
                      .NullStr()
                      .Null(4)
                      .Data();
  struct Gen {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } gens[] = {
      {"1.9: presence byte, declared size counts the terminator for ftString",
       StreamBuilder()
           .Header(1.9)
           .Count(3)
           .Field("Name", 1, 9)
           .Field("W", 20, 4)
           .Field("N", 3, 4)
           .Str("abc")
           .Raw({1})
           .Le<std::int32_t>(2)
           .Raw({'h', 0, 'i', 0})
           .FixedValue<std::int32_t>(5)
           .NullStr()
           .NullStr()
           .Null(4)
           .Data()},
      {"1.8: lengths count the terminator, no presence byte for strings",
       StreamBuilder()
           .Header(1.8)
           .Count(3)
           .Field("Name", 1, 9)
           .Field("W", 20, 4)
           .Field("N", 3, 4)
           .Le<std::int32_t>(4)
           .Bytes(std::string("abc\0", 4))
           .Le<std::int32_t>(3)
           .Raw({0})
           .Raw({'h', 0, 'i', 0, 0, 0})
           .FixedValue<std::int32_t>(5)
           .Le<std::int32_t>(1)
           .Raw({0})
           .Le<std::int32_t>(0)
           .Null(4)
           .Data()},
      {"no header: version 0, fixed values without presence byte",
       StreamBuilder()
           .Count(3)
           .Field("Name", 1, 9)
           .Field("W", 20, 4)
           .Field("N", 3, 4)
           .Le<std::int32_t>(4)
           .Bytes(std::string("abc\0", 4))
           .Le<std::int32_t>(3)
           .Raw({0})
           .Raw({'h', 0, 'i', 0, 0, 0})
           .Le<std::int32_t>(5)
           .Le<std::int32_t>(0)
           .Le<std::int32_t>(0)
           .Le<std::int32_t>(0)
           .Data()},
  };
  // Every generation loads into the same three fields, so only the stream layout varies between
  // cases.
  for (const auto& g : gens) {
    TdxMemData t;
    t.Add<TStringField>("Name", 8);
    t.Add<TWideStringField>("W", 4);
    t.Add<TIntegerField>("N");
    Load(t, g.bytes);
    ASSERT_EQ(t.RecordCount(), 2) << g.what;
    t.First();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "abc") << g.what;
    EXPECT_EQ(t.FieldByName("W").AsString(), "hi") << g.what;
    EXPECT_EQ(t.FieldByName("N").AsInteger(), 5) << g.what;
    t.Next();
    // In the 1.8 layout a name holding just its terminator and a wide string of length 0 both read
    // as null.
    EXPECT_TRUE(t.FieldByName("Name").IsNull()) << g.what;
    EXPECT_TRUE(t.FieldByName("W").IsNull()) << g.what;
    // Only the headered streams start with 'V'; they keep nulls and re-save to the 1.91 stream,
    // while the headerless one has no way to mark the integer null.
    if (g.bytes[0] == 'V') {
      EXPECT_TRUE(t.FieldByName("N").IsNull()) << g.what;
      EXPECT_EQ(Save(t), expected) << g.what;
    } else {
      EXPECT_EQ(t.FieldByName("N").AsInteger(), 0) << g.what;  // version 0 has no nulls
    }
  }
}

TEST(StreamReader, VersionSelectsTheStringReader) {
  // "abcdef" declared 4: 1.91 keeps 4 characters, 1.9 and older keep 3 (the declared size
  // counts the terminator there), and the rest is read past in each case.
  struct Case {
    double version;
    const char* kept;
  } cases[] = {{1.91, "abcd"}, {1.95, "abcd"}, {1.905, "abcd"}, {1.9, "abc"}, {1.85, "abc"}};
  for (const auto& c : cases) {
    auto bytes = StreamBuilder().Header(c.version).Count(2).Field("S", 1, 4).Field("N", 3, 4).Str("abcdef").FixedValue<std::int32_t>(9).Data();
    TdxMemData t;
    t.Add<TStringField>("S", 20);
    t.Add<TIntegerField>("N");
    Load(t, bytes);
    ASSERT_EQ(t.RecordCount(), 1) << c.version;
    EXPECT_EQ(t.FieldByName("S").AsString(), c.kept) << c.version;
    // N still reads 9, so the characters beyond the kept ones were consumed along with the length
    // prefix.
    EXPECT_EQ(t.FieldByName("N").AsInteger(), 9) << c.version;
  }
}

TEST(StreamReader, FieldMatchingByName) {
  // The stream has X (unknown to the table) with strings longer than declared; the table
  // has Missing (unknown to the stream); names match without case.
  auto bytes = StreamBuilder()
                   .Header()
                   .Count(2)
                   .Field("X", 1, 2)
                   .Field("id", 3, 4)
                   .Str("much longer than two")
                   .FixedValue<std::int32_t>(1)
                   .Str("")
                   .FixedValue<std::int32_t>(2)
                   .Data();
  TdxMemData t;
  t.Add<TIntegerField>("ID");
  t.Add<TStringField>("Missing", 5);
  // X's 20 characters are read past by their length even though X declares 2, which keeps id
  // aligned.
  Load(t, bytes);
  ASSERT_EQ(t.RecordCount(), 2);
  t.First();
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 1);
  EXPECT_TRUE(t.FieldByName("Missing").IsNull());
  t.Next();
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);
  // RecId is assigned on load; the second loaded record gets 2.
  EXPECT_EQ(t.FieldByName("RecId").AsInteger(), 2);
}

TEST(StreamReader, ShippedLayoutsLoadIntoTheDeclaredFields) {
  // An area table stream: SCName declared 100, percentages with code 24.
  std::vector<std::uint8_t> bcd(34, 0);
  bcd[0] = 0x06;
  bcd[1] = 0x04;
  bcd[2] = bcd[3] = bcd[4] = 0x33;
  StreamBuilder b;
  // Fifteen descriptors: four leading fields, ten percentages and C, matching Count(15).
  b.Header().Count(15).Field("ID", 1, 10).Field("ParentID", 1, 10).Field("SCName", 1, 100).Field("ScTypeID", 3, 4);
  for (int i = 1; i <= 10; ++i) b.Field("C" + std::to_string(i) + "Per", 24, 34);
  b.Field("C", 3, 4);
  // SCName is written in Windows-1251 and reads back as the UTF-8 text.
  b.Str("0510300000").Str("0500000000").Str(Utf8ToCp1251("м.Жмеринка")).FixedValue<std::int32_t>(1);
  for (int i = 1; i <= 10; ++i) {
    b.Raw({1});
    for (auto x : bcd) b.Raw({x});
  }
  b.FixedValue<std::int32_t>(3);
  TdxMemData t;
  testing_tables::AddResultFields(t);
  Load(t, b.Data());
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("SCName").AsString(), "м.Жмеринка");
  EXPECT_EQ(t.FieldByName("C7Per").AsString(), "33.3333");
  // Saved again it carries the table's own declarations: SCName 255 and code 8.
  auto saved = Save(t);
  // ReadStreamInfo parses only the header and descriptors, so the saved declarations are checked
  // without a second table.
  auto info = ReadStreamInfo(saved);
  ASSERT_EQ(info.fields.size(), 15u);
  EXPECT_EQ(info.fields[2].declaredSize, 255);
  EXPECT_EQ(info.fields[4].typeCode, 8);
}

TEST(StreamReader, WhereTheStreamEnds) {
  // Offsets: the header ends at 15, the single descriptor at 25 (4+2+2 fixed bytes and "N" with
  // its terminator), record 1 at 30 and record 2 at 35.
  auto full = StreamBuilder().Header().Count(1).Field("N", 3, 4).FixedValue<std::int32_t>(1).FixedValue<std::int32_t>(2).Data();
  struct Case {
    std::size_t keep;
    int records;
  } cases[] = {
      {0, 0}, {2, 0}, {3, 0}, {10, 0}, {11, 0}, {14, 0}, {15, 0}, {20, 0}, {24, 0},  // header and descriptors
      {25, 0}, {26, 0}, {29, 0},                                                       // inside record 1
      {30, 1}, {33, 1}, {35, 2},
  };
  // Every cut before byte 30 yields no record, cuts inside a descriptor included; a partial second
  // record is dropped while the first stays.
  for (const auto& c : cases) {
    TdxMemData t;
    t.Add<TIntegerField>("N");
    Load(t, std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<long>(c.keep)));
    // Truncation is no error: Active holds for every cut.
    EXPECT_TRUE(t.Active()) << c.keep;
    EXPECT_EQ(t.RecordCount(), c.records) << c.keep;
  }
}

TEST(StreamReader, RejectedStreamsLeaveAnOpenEmptyTable) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"name longer than 255", StreamBuilder().Header().Count(1).Le<std::int32_t>(4).Le<std::int16_t>(3).Le<std::int16_t>(256).Zeros(256).Data()},
      {"name length zero", StreamBuilder().Header().Count(1).Le<std::int32_t>(4).Le<std::int16_t>(3).Le<std::int16_t>(0).Data()},
      {"name length negative", StreamBuilder().Header().Count(1).Le<std::int32_t>(4).Le<std::int16_t>(3).Le<std::int16_t>(-5).Data()},
  };
  // The descriptor reader refuses each of these name lengths; the 256 case even supplies 256
  // bytes, so the refusal comes from the length itself.
  for (const auto& c : cases) {
    TdxMemData t;
    t.Add<TIntegerField>("N");
    t.Open();
    // A record is present before the load so the test can see that a rejected load empties the
    // table.
    t.AppendRecord({Variant(), Variant(1)});
    TMemoryStream in(c.bytes);
    EXPECT_THROW(t.LoadFromStream(in), EdxException) << c.what;
    EXPECT_TRUE(t.Active()) << c.what;
    // After the throw the table is open, empty, out of loading state and has its controls enabled
    // again.
    EXPECT_EQ(t.RecordCount(), 0) << c.what;
    EXPECT_FALSE(t.IsLoading()) << c.what;
    EXPECT_FALSE(t.ControlsDisabled()) << c.what;
  }
}

TEST(StreamReader, LengthPrefixesAreNotTrusted) {
  // A string count of 2^31-1 and a blob length of 2^31-1 in a tiny stream: the record is
  // incomplete, nothing is allocated for it, nothing is read outside the stream.
  auto s = StreamBuilder().Header().Count(1).Field("S", 1, 10).Raw({1}).Le<std::int32_t>(0x7FFFFFFF).Bytes("abc").Data();
  auto b = StreamBuilder().Header().Count(1).Field("B", 13, 0).Le<std::int32_t>(0x7FFFFFFF).Bytes("abc").Data();
  // Count is the field count here: 2^31-1 descriptors are announced but only one follows.
  auto n = StreamBuilder().Header().Count(0x7FFFFFFF).Field("N", 3, 4).Data();
  // Each stream loads without throwing and leaves no records.
  for (const auto& bytes : {s, b, n}) {
    TdxMemData t;
    t.Add<TStringField>("S", 10);
    t.Add<TBlobField>("B");
    t.Add<TIntegerField>("N");
    Load(t, bytes);
    EXPECT_EQ(t.RecordCount(), 0);
  }
}

TEST(StreamReader, MismatchedFixedWidthsStayNull) {
  // An integer in the stream, a float in the table: the bytes cannot stand for the value,
  // so the column is read past and stays null while the rest of the record loads.
  auto bytes = StreamBuilder().Header().Count(2).Field("V", 3, 4).Field("K", 3, 4).FixedValue<std::int32_t>(7).FixedValue<std::int32_t>(8).Data();
  TdxMemData t;
  t.Add<TFloatField>("V");
  t.Add<TIntegerField>("K");
  Load(t, bytes);
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_TRUE(t.FieldByName("V").IsNull());
  EXPECT_EQ(t.FieldByName("K").AsInteger(), 8);
}

TEST(StreamReader, DesignTimeDataWithoutFieldsAddsNothing) {
  auto bytes = StreamBuilder().Header().Count(0).Data();
  // Header and a field count of 0, nothing else: 11 + 4 bytes.
  EXPECT_EQ(bytes.size(), 15u);
  TdxMemData t;
  t.Add<TIntegerField>("N");
  Load(t, bytes);
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST(StreamReader, BcdLayoutsOfBothCodesShareTheField) {
  std::vector<std::uint8_t> bcd(34, 0);
  bcd[0] = 2;
  bcd[2] = 0x20;
  StreamBuilder b;
  // Codes 8 and 24 share one 34-byte value layout; A carries code 8 into an FMTBCD field, B
  // carries code 24 into a BCD field.
  b.Header().Count(2).Field("A", 8, 34).Field("B", 24, 34).Raw({1});
  for (auto x : bcd) b.Raw({x});
  b.Raw({1});
  for (auto x : bcd) b.Raw({x});
  TdxMemData t;
  t.Add<TFMTBCDField>("A");
  t.Add<TBCDField>("B");
  Load(t, b.Data());
  EXPECT_EQ(t.FieldByName("A").AsString(), "20");
  EXPECT_EQ(t.FieldByName("B").AsString(), "20");
}

TEST(StreamReader, StreamInfoDescribesTheLayout) {
  // Index 19 is F20, the twentieth entry of kAllTypes, with its declared 7.
  auto info = ReadStreamInfo(AllTypesStream());
  EXPECT_TRUE(info.hasHeader);
  EXPECT_DOUBLE_EQ(info.version, 1.91);
  ASSERT_EQ(info.fields.size(), 29u);
  EXPECT_EQ(info.fields[19].name, "F20");
  EXPECT_EQ(info.fields[19].typeCode, 20);
  EXPECT_EQ(info.fields[19].declaredSize, 7);
}

TEST(StreamReader, RecordsOfNoBytesEndTheLoad) {
  // No header (version 0, no presence bytes) and a single field of declared size 0.
  auto bytes = StreamBuilder().Count(1).Field("N", 3, 0).Bytes("tail").Data();
  TdxMemData t;
  t.Add<TIntegerField>("N");
  Load(t, bytes);
  EXPECT_EQ(t.RecordCount(), 0);
}
