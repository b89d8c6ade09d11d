// Sorting by one field and secondary indexes. The table's other operations call the hooks
// below at the points where order matters; with no sorted field and no index they do nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "memdata/codepage.h"
#include "memdata/collation.h"
#include "memdata/memindex.h"

namespace memdata {

namespace {

bool IsTextType(TFieldType t) { return t == ftString || t == ftGuid || t == ftWideString; }

// Characters of a stored text value (up to its first zero character, at most Size).
std::size_t TextLength(const TField& f, const std::uint8_t* value) {
  if (f.DataType() == ftWideString) {
    for (int i = 0; i < f.Size(); ++i) {
      char16_t u;
      std::memcpy(&u, value + 2 * i, 2);
      if (u == 0) return static_cast<std::size_t>(i);
    }
    return static_cast<std::size_t>(f.Size());
  }
  const void* z = std::memchr(value, 0, static_cast<std::size_t>(f.Size()));
  return z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - value) : static_cast<std::size_t>(f.Size());
}

void AppendTextKey(const TField& f, const std::uint8_t* value, CollationStrength strength, std::string& out) {
  std::size_t n = TextLength(f, value);
  if (f.DataType() == ftWideString) {
    std::u16string u(n, u'\0');
    std::memcpy(u.data(), value, 2 * n);
    AppendSortKeyUtf16(u, strength, out);
  } else {
    AppendSortKeyCp1251(std::string_view(reinterpret_cast<const char*>(value), n), strength, out);
  }
}

// A stored text value as UTF-16, into `out`.
void TextUnits(const TField& f, const std::uint8_t* value, std::u16string& out) {
  static const std::array<char16_t, 256> units = [] {
    std::array<char16_t, 256> a{};
    for (int b = 0; b < 256; ++b) a[static_cast<std::size_t>(b)] = Cp1251ToUtf16Unit(static_cast<std::uint8_t>(b));
    return a;
  }();
  std::size_t n = TextLength(f, value);
  out.resize(n);
  if (f.DataType() == ftWideString) {
    std::memcpy(out.data(), value, 2 * n);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = units[value[i]];
  }
}

// First position p in [lo, hi] with classify(p) >= 0, hi + 1 when there is none; classify
// must not decrease over the range.
template <class F>
int LowerBound(int lo, int hi, F&& classify) {
  int count = hi - lo + 1;
  while (count > 0) {
    int step = count / 2;
    int mid = lo + step;
    if (classify(mid) < 0) {
      lo = mid + 1;
      count -= step + 1;
    } else {
      count = step;
    }
  }
  return lo;
}

// RecId as a number; a record without one sorts first.
std::int64_t RecIdOf(const TdxMemField* mf, const std::uint8_t* block) {
  if (!mf->HasValue(block)) return std::numeric_limits<std::int64_t>::min();
  std::int32_t v;
  std::memcpy(&v, mf->ValuePtr(block), 4);
  return v;
}

// Sorts 8-bit text in two passes: by the characters' base-letter ranks, which costs a table
// lookup per character and puts nearly every record in place, then by insertion in the exact
// order (value, then RecId; records without a value first; reversed with soDesc), which moves
// the few that the ranks misplaced. The exact order asks the collator only where the ranks
// cannot tell: equal ranks, or a character that collates as several letters. Making a
// collation key for every record costs several times more. Returns false, with `order`
// unspecified, when the ranks were too far off for insertion to be cheap.
bool SortTextByBaseLetters(const std::vector<std::uint8_t*>& blocks, const TdxMemField& mf, const TdxMemField* rid,
                           TdxSortOptions options, std::vector<int>& order) {
  struct Entry {
    std::uint32_t off;
    std::uint32_t len;  // kNull for a record without a value
    std::int32_t recId;
    std::int32_t pos;
    bool single;  // every character collates as one letter at most
  };
  constexpr std::uint32_t kNull = std::numeric_limits<std::uint32_t>::max();
  const TField& f = *mf.FField;
  const TCp1251LetterOrder& letters = Cp1251LetterOrder();
  const std::size_t n = blocks.size();
  std::string keys;
  keys.reserve(n * 32);
  std::vector<Entry> entries(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* b = blocks[i];
    Entry& e = entries[i];
    e.pos = static_cast<std::int32_t>(i);
    e.recId = rid ? static_cast<std::int32_t>(std::max<std::int64_t>(RecIdOf(rid, b), std::numeric_limits<std::int32_t>::min())) : 0;
    e.off = static_cast<std::uint32_t>(keys.size());
    e.single = true;
    if (!mf.HasValue(b)) {
      e.len = kNull;
      continue;
    }
    const std::uint8_t* v = mf.ValuePtr(b);
    for (std::size_t k = 0, len = TextLength(f, v); k < len; ++k) {
      if (std::uint8_t r = letters.rank[v[k]]) keys.push_back(static_cast<char>(r));
      e.single = e.single && letters.single[v[k]];
    }
    e.len = static_cast<std::uint32_t>(keys.size() - e.off);
  }
  const char* base = keys.data();
  auto compareRanks = [base](const Entry& a, const Entry& b) {
    int c = std::memcmp(base + a.off, base + b.off, std::min(a.len, b.len));
    if (c == 0) c = a.len < b.len ? -1 : (a.len > b.len ? 1 : 0);
    return c;
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.len == kNull || b.len == kNull) return a.len != kNull ? false : b.len != kNull;
    int c = compareRanks(a, b);
    return c != 0 ? c < 0 : a.recId < b.recId;
  });
  // The exact order, ascending. Mostly each record is compared with the one before it only,
  // so the text converted for one comparison serves the next.
  std::u16string units[2];
  int unitsPos[2] = {-1, -1};
  auto unitsOf = [&](const Entry& e, int slot) -> const std::u16string& {
    if (unitsPos[slot] != e.pos) {
      TextUnits(f, mf.ValuePtr(blocks[static_cast<std::size_t>(e.pos)]), units[slot]);
      unitsPos[slot] = e.pos;
    }
    return units[slot];
  };
  auto exact = [&](const Entry& a, const Entry& b, int slotA) {
    if (a.len == kNull || b.len == kNull) return a.len == b.len ? 0 : (a.len == kNull ? -1 : 1);
    int c = 0;
    if (a.single && b.single) c = compareRanks(a, b);
    if (c == 0) c = CompareUtf16(unitsOf(a, slotA), unitsOf(b, 1 - slotA), options.soCaseInsensitive);
    if (c == 0 && rid) c = a.recId < b.recId ? -1 : (a.recId > b.recId ? 1 : 0);
    return c;
  };
  std::size_t moves = 0;
  const std::size_t budget = 2 * n + 1024;
  for (std::size_t i = 1; i < n; ++i) {
    // Slots alternate, so that record i - 1 was converted into slot (i - 1) % 2 last round.
    int slot = static_cast<int>((i - 1) % 2);
    if (exact(entries[i - 1], entries[i], slot) <= 0) continue;
    Entry x = entries[i];
    std::size_t j = i;
    do {
      entries[j] = entries[j - 1];
      --j;
      if (++moves > budget) return false;
    } while (j > 0 && exact(entries[j - 1], x, slot) > 0);
    entries[j] = x;
  }
  if (options.soDesc) std::reverse(entries.begin(), entries.end());
  for (std::size_t i = 0; i < n; ++i) order[i] = entries[i].pos;
  return true;
}

} // namespace

// ---- indexes ---------------------------------------------------------------------------

TdxMemIndex& TdxMemIndexes::Add() {
  items_.push_back(std::make_unique<TdxMemIndex>(*this));
  return *items_.back();
}

TdxMemIndex* TdxMemIndexes::GetIndexByField(const TField* field) {
  if (!field) return nullptr;
  for (auto& i : items_)
    if (i->fField == field) return i.get();
  return nullptr;
}

void TdxMemIndex::SetFieldName(const std::string& name) {
  if (owner_.Table().ReadingForm()) {
    fLoadedFieldName = name;
    return;
  }
  if (SameTextIgnoringCase(name, fFieldName)) return;
  TField* f = owner_.Table().FindField(name);
  if (!f) throw EdxException(Format("Field '%s' not found", name));
  fFieldName = f->FieldName();
  fField = f;
  fIsDirty = true;
}

void TdxMemIndex::SetSortOptions(TdxSortOptions options) {
  if (options == FSortOptions) return;
  FSortOptions = options;
  fIsDirty = true;
}

void TdxCustomMemData::Loaded() {
  FReadingForm = false;
  if (FIndexes) {
    for (auto& i : FIndexes->items_) {
      if (i->fLoadedFieldName.empty()) continue;
      std::string name = std::move(i->fLoadedFieldName);
      i->fLoadedFieldName.clear();
      i->SetFieldName(name);
    }
  }
  if (FPersistent.Option() == TdxMemPersistentOption::poLoad && Active()) FPersistent.LoadData();
}

void TdxCustomMemData::PrepareIndexes() {
  if (!FIndexes) return;
  for (auto& i : FIndexes->items_) {
    i->fField = i->fFieldName.empty() ? nullptr : FindField(i->fFieldName);
    i->fIsDirty = true;
    i->FValueList.clear();
    i->FIndexList.clear();
    i->FPlaceOfRecord.clear();
  }
}

void TdxCustomMemData::IndexesRecordInserted() {
  if (!FIndexes) return;
  for (auto& i : FIndexes->items_) i->fIsDirty = true;
}

void TdxCustomMemData::IndexesRecordDeleted() { IndexesRecordInserted(); }

void TdxCustomMemData::IndexesRecordEdited(int storageIndex) {
  if (!FIndexes) return;
  // Repositioning on the sorted field moved records: every stored position in an index is stale.
  bool moved = storageIndex != FCurRec;
  for (auto& ix : FIndexes->items_) {
    TdxMemIndex& i = *ix;
    if (i.fIsDirty) continue;
    const TdxMemField* mf = i.fField ? FData.ItemOf(*i.fField) : nullptr;
    if (moved || !mf || storageIndex < 0 || static_cast<std::size_t>(storageIndex) >= i.FPlaceOfRecord.size()) {
      i.fIsDirty = true;
      continue;
    }
    // The block was rewritten in place, so the index still points at it; it only has to be
    // in order with its neighbours there.
    int place = i.FPlaceOfRecord[static_cast<std::size_t>(storageIndex)];
    const std::uint8_t* block = i.FValueList[static_cast<std::size_t>(place)];
    int last = static_cast<int>(i.FValueList.size()) - 1;
    if ((place > 0 && CompareRecords(*mf, i.FValueList[static_cast<std::size_t>(place - 1)], block, i.FSortOptions) > 0) ||
        (place < last && CompareRecords(*mf, block, i.FValueList[static_cast<std::size_t>(place + 1)], i.FSortOptions) > 0))
      i.fIsDirty = true;
  }
}

void TdxCustomMemData::IndexesFieldDestroyed(TField& field) {
  if (!FIndexes) return;
  for (auto& i : FIndexes->items_) {
    if (i->fField == &field) {
      i->fField = nullptr;
      i->fIsDirty = true;
    }
  }
}

bool TdxCustomMemData::RebuildIndexIfDirty(TdxMemIndex& index) {
  if (!index.fIsDirty) return true;
  const TdxMemField* mf = (FActive && index.fField) ? FData.ItemOf(*index.fField) : nullptr;
  if (!mf) return false;
  std::vector<int> order = SortPermutation(*mf, index.FSortOptions);
  std::size_t n = order.size();
  index.FValueList.resize(n);
  index.FIndexList.resize(n);
  index.FPlaceOfRecord.resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    auto s = static_cast<std::size_t>(order[p]);
    index.FValueList[p] = FData.FValues[s];
    index.FIndexList[p] = order[p];
    index.FPlaceOfRecord[s] = static_cast<std::int32_t>(p);
  }
  index.fIsDirty = false;
  return true;
}

// ---- record order ----------------------------------------------------------------------

int TdxCustomMemData::CompareRecords(const TdxMemField& mf, const std::uint8_t* a, const std::uint8_t* b,
                                     TdxSortOptions options) const {
  bool pa = mf.HasValue(a), pb = mf.HasValue(b);
  int r;
  if (pa && pb) {
    r = mf.FField->CompareData(mf.ValuePtr(a), mf.ValuePtr(b), options.soCaseInsensitive);
    const TdxMemField* rid = FRecIdField ? FData.ItemOf(*FRecIdField) : nullptr;
    if (r == 0 && rid) {
      std::int64_t ia = RecIdOf(rid, a), ib = RecIdOf(rid, b);
      r = ia < ib ? -1 : (ia > ib ? 1 : 0);
    }
  } else {
    r = pa == pb ? 0 : (pa ? 1 : -1);
  }
  return options.soDesc ? -r : r;
}

std::vector<int> TdxCustomMemData::SortPermutation(const TdxMemField& mf, TdxSortOptions options) const {
  const auto& blocks = FData.FValues;
  const int n = FData.RecordCount();
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  const TField& f = *mf.FField;
  const bool desc = options.soDesc;
  if (!IsTextType(f.DataType())) {
    // Stable, so records that compare equal (those without a value) keep their storage order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return CompareRecords(mf, blocks[static_cast<std::size_t>(a)], blocks[static_cast<std::size_t>(b)], options) < 0;
    });
    return order;
  }
  const TdxMemField* rid = FRecIdField ? FData.ItemOf(*FRecIdField) : nullptr;
  if (f.DataType() != ftWideString && SortTextByBaseLetters(blocks, mf, rid, options, order)) return order;
  // Text: collating every value once into a sort key and comparing the keys bytewise gives
  // the collator's order at a fraction of the cost of collating on every comparison.
  struct Entry {
    std::uint32_t off;
    std::uint32_t len;  // kNull for a record without a value
    std::int32_t recId;
    std::int32_t pos;
  };
  constexpr std::uint32_t kNull = std::numeric_limits<std::uint32_t>::max();
  const CollationStrength strength = options.soCaseInsensitive ? CollationStrength::CaseInsensitive : CollationStrength::Exact;
  std::string keys;
  keys.reserve(static_cast<std::size_t>(n) * 64);
  std::vector<Entry> entries(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* b = blocks[static_cast<std::size_t>(i)];
    Entry& e = entries[static_cast<std::size_t>(i)];
    e.pos = i;
    // RecIds are 32-bit; one without a value sorts first.
    e.recId = rid ? static_cast<std::int32_t>(std::max<std::int64_t>(RecIdOf(rid, b), std::numeric_limits<std::int32_t>::min())) : 0;
    e.off = static_cast<std::uint32_t>(keys.size());
    if (mf.HasValue(b)) {
      AppendTextKey(f, mf.ValuePtr(b), strength, keys);
      e.len = static_cast<std::uint32_t>(keys.size() - e.off);
    } else {
      e.len = kNull;
    }
  }
  const char* base = keys.data();
  const bool tieByRecId = rid != nullptr;
  auto compare = [base, tieByRecId](const Entry& a, const Entry& b) {
    if (a.len == kNull || b.len == kNull) return a.len == b.len ? 0 : (a.len == kNull ? -1 : 1);
    int c = std::memcmp(base + a.off, base + b.off, std::min(a.len, b.len));
    if (c == 0) c = a.len < b.len ? -1 : (a.len > b.len ? 1 : 0);
    if (c == 0 && tieByRecId) c = a.recId < b.recId ? -1 : (a.recId > b.recId ? 1 : 0);
    return c;
  };
  if (desc) {
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return compare(a, b) > 0; });
  } else {
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
  }
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i)].pos;
  return order;
}

// ---- the sorted field ------------------------------------------------------------------

void TdxCustomMemData::SetSortedField(const std::string& name) {
  if (name == FSortedFieldName) {
    // The same name only finds its field again; the records are already in its order.
    FSortedField = nullptr;
    if (!FActive || FLoadFlag || name.empty()) return;
    TField* f = FindField(name);
    if (f && !f->IsBlob() && FData.ItemOf(*f)) FSortedField = f;
    return;
  }
  FSortedFieldName = name;
  ApplySort();
}

void TdxCustomMemData::SetSortOptions(TdxSortOptions options) {
  if (options == FSortOptions) return;
  FSortOptions = options;
  ApplySort();
}

void TdxCustomMemData::ApplySort() {
  FSortedField = nullptr;
  if (FLoadFlag || !FActive) return;
  TField* f = FSortedFieldName.empty() ? nullptr : FindField(FSortedFieldName);
  if (!f || f->IsBlob()) return;
  const TdxMemField* mf = FData.ItemOf(*f);
  if (!mf) return;
  // While the table opens it holds no records and its views are not set up yet.
  const bool opening = State() == TDataSetState::dsOpening;
  if (!opening) {
    // A pending insert or edit would otherwise be overwritten by the re-read below.
    CheckBrowseMode();
    UpdateCursorPos();
  }
  FSortedField = f;
  const int n = FData.RecordCount();
  if (n > 1) {
    std::vector<int> order = SortPermutation(*mf, FSortOptions);
    std::vector<std::uint8_t*> values(static_cast<std::size_t>(n));
    TdxIntegerList bookmarks(static_cast<std::size_t>(n));
    std::vector<int> newPlace(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p) {
      auto s = static_cast<std::size_t>(order[static_cast<std::size_t>(p)]);
      values[static_cast<std::size_t>(p)] = FData.FValues[s];
      bookmarks[static_cast<std::size_t>(p)] = FBookMarks[s];
      newPlace[s] = p;
    }
    FData.FValues.swap(values);
    FBookMarks.swap(bookmarks);
    if (!FBlobList.empty()) {
      std::vector<std::unique_ptr<std::vector<std::string>>> blobs(static_cast<std::size_t>(n));
      for (int p = 0; p < n; ++p) blobs[static_cast<std::size_t>(p)] = std::move(FBlobList[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])]);
      FBlobList.swap(blobs);
    }
    // Filter entries name records by storage position; they follow their records, so a
    // list kept by the caller (ProgrammedFilter) still names the same records.
    for (auto& e : FFilterList)
      if (e >= 1 && e <= n) e = newPlace[static_cast<std::size_t>(e - 1)] + 1;
    std::sort(FFilterList.begin(), FFilterList.end());
    // Indexes remember storage positions.
    IndexesRecordInserted();
  }
  if (opening) return;
  UpdateFilters();
  Resync();
}

int TdxCustomMemData::GotoNearest(const std::function<int(int)>& classify) const {
  const int n = FData.RecordCount();
  if (n == 0) return -1;
  int lo = FGotoNearestMin < 0 ? 0 : FGotoNearestMin;
  int hi = FGotoNearestMax < 0 ? n - 1 : std::min(FGotoNearestMax, n - 1);
  return LowerBound(lo, hi, classify);
}

void TdxCustomMemData::MoveRecord(int from, int to) {
  auto rotate = [from, to](auto& list) {
    if (from < to) std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
    else std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
  };
  rotate(FData.FValues);
  rotate(FBookMarks);
  if (!FBlobList.empty()) rotate(FBlobList);
  if (!FFilterList.empty()) {
    // Renumber the entries of the records passed over; the moved record's entry takes its new
    // position and, when that breaks the ascending order, moves within the list (and the
    // current filter position with it).
    int moved = -1;
    for (std::size_t j = 0; j < FFilterList.size(); ++j) {
      int i = FFilterList[j] - 1;
      if (i == from) {
        moved = static_cast<int>(j);
        FFilterList[j] = to + 1;
      } else if (from < to && i > from && i <= to) {
        --FFilterList[j];
      } else if (to < from && i >= to && i < from) {
        ++FFilterList[j];
      }
    }
    if (moved >= 0) {
      auto begin = FFilterList.begin();
      int place = moved;
      if (from < to) {
        place = static_cast<int>(std::lower_bound(begin + moved + 1, FFilterList.end(), to + 1) - begin) - 1;
        std::rotate(begin + moved, begin + moved + 1, begin + place + 1);
      } else if (to < from) {
        place = static_cast<int>(std::lower_bound(begin, begin + moved, to + 1) - begin);
        std::rotate(begin + place, begin + moved, begin + moved + 1);
      }
      if (FFilterCurRec == moved) FFilterCurRec = place;
      else if (moved < place && FFilterCurRec > moved && FFilterCurRec <= place) --FFilterCurRec;
      else if (place < moved && FFilterCurRec >= place && FFilterCurRec < moved) ++FFilterCurRec;
    }
  }
  FCurRec = to;
}

void TdxCustomMemData::RepositionAfterPost(bool inserted, bool sortedValueChanged) {
  if (!inserted && !sortedValueChanged) return;
  if (!FActive || FLoadFlag || !FSortedField) return;
  const TdxMemField* mf = FData.ItemOf(*FSortedField);
  const int n = FData.RecordCount();
  const int i = FCurRec;
  if (!mf || n < 2 || i < 0 || i >= n) return;
  const std::uint8_t* record = FData.FValues[static_cast<std::size_t>(i)];
  // Where the record at p lies against the posted record in the table's order.
  auto against = [&](int p) { return CompareRecords(*mf, FData.FValues[static_cast<std::size_t>(p)], record, FSortOptions); };
  // The rest of the table is in order: search only the side the record has to move to.
  int target = i;
  struct RangeReset {
    int& lo;
    int& hi;
    ~RangeReset() { lo = hi = -1; }
  } reset{FGotoNearestMin, FGotoNearestMax};
  if (i > 0 && against(i - 1) > 0) {
    FGotoNearestMin = 0;
    FGotoNearestMax = i - 1;
    target = GotoNearest(against);
  } else if (i < n - 1 && against(i + 1) < 0) {
    FGotoNearestMin = i + 1;
    FGotoNearestMax = n - 1;
    // The record goes before the first one that does not sort before it; taking it out of
    // its place shifts that one back by one.
    target = GotoNearest(against) - 1;
  }
  target = std::clamp(target, 0, n - 1);
  if (target != i) MoveRecord(i, target);
}

bool TdxCustomMemData::SortedValueChanged(int storageIndex, const std::uint8_t* newBlock) const {
  if (!FSortedField || storageIndex < 0 || storageIndex >= FData.RecordCount()) return false;
  const TdxMemField* mf = FData.ItemOf(*FSortedField);
  if (!mf) return false;
  const std::uint8_t* old = FData.FValues[static_cast<std::size_t>(storageIndex)];
  bool po = mf->HasValue(old), pn = mf->HasValue(newBlock);
  if (po != pn) return true;
  if (!po) return false;
  return FSortedField->CompareData(mf->ValuePtr(old), mf->ValuePtr(newBlock), FSortOptions.soCaseInsensitive) != 0;
}

// ---- searching -------------------------------------------------------------------------

int TdxCustomMemData::FindMatch(const TdxMemField& mf, const TdxMemIndex* index, const std::vector<std::uint8_t>* key,
                                TLocateOptions options) const {
  const TField& f = *mf.FField;
  const TdxSortOptions order = index ? index->FSortOptions : FSortOptions;
  const int count = index ? static_cast<int>(index->FValueList.size()) : FData.RecordCount();
  if (count == 0) return -1;
  auto blockAt = [&](int p) -> const std::uint8_t* {
    return index ? index->FValueList[static_cast<std::size_t>(p)] : FData.FValues[static_cast<std::size_t>(p)];
  };
  auto storageAt = [&](int p) { return index ? index->FIndexList[static_cast<std::size_t>(p)] : p; };
  const int dir = order.soDesc ? -1 : 1;
  // Equality as coarse as the order's case rule and the search's together: the records that
  // can match then form one run of the order, whichever of the two ignores case.
  const bool caseInsensitive = options.caseInsensitive || order.soCaseInsensitive;
  // A partial key matches values that begin with it. In a collation order those need not be
  // next to each other (case and accents weigh less than the letters after the key), but all
  // of them share the key's base letters, and the values that begin with those letters do
  // form one run: search for that run and test every record in it.
  const bool partial = options.partialKey && key && IsTextType(f.DataType()) && TextLength(f, key->data()) > 0;
  std::string keyBase, valueBase;
  std::u16string keyUnits, valueUnits;
  if (partial) AppendTextKey(f, key->data(), CollationStrength::Primary, keyBase);
  std::function<int(int)> classify;
  if (partial) {
    classify = [&](int p) {
      const std::uint8_t* b = blockAt(p);
      if (!mf.HasValue(b)) return -dir;
      valueBase.clear();
      AppendTextKey(f, mf.ValuePtr(b), CollationStrength::Primary, valueBase);
      int c = valueBase.compare(0, keyBase.size(), keyBase);
      return dir * (c < 0 ? -1 : (c > 0 ? 1 : 0));
    };
  } else if (key && IsTextType(f.DataType())) {
    // The same order as the field's own comparison, with the key converted once rather than
    // at every step.
    TextUnits(f, key->data(), keyUnits);
    classify = [&](int p) {
      const std::uint8_t* b = blockAt(p);
      if (!mf.HasValue(b)) return -dir;
      TextUnits(f, mf.ValuePtr(b), valueUnits);
      return dir * CompareUtf16(valueUnits, keyUnits, caseInsensitive);
    };
  } else {
    classify = [&](int p) {
      const std::uint8_t* b = blockAt(p);
      bool present = mf.HasValue(b);
      int c;
      if (!key) c = present ? 1 : 0;
      else if (!present) c = -1;
      else c = f.CompareData(mf.ValuePtr(b), key->data(), caseInsensitive);
      return dir * c;
    };
  }
  int hi = count - 1;
  int start;
  if (index) {
    start = LowerBound(0, hi, classify);
  } else {
    start = GotoNearest(classify);
    if (FGotoNearestMax >= 0) hi = std::min(hi, FGotoNearestMax);
  }
  // Of several matches the scan would take the first in storage order: in the table's own
  // order that is the first of the run; through an index it is the lowest storage position.
  int best = -1;
  auto consider = [&](int p) {
    if (!MatchField(mf, blockAt(p), key, options)) return false;
    int s = storageAt(p);
    if (best < 0 || s < best) best = s;
    return !index;  // the first match in the table's order is the one
  };
  if (!partial) {
    // Runs of one whole value are short: walk to the run's end.
    for (int p = start; p <= hi && classify(p) == 0; ++p)
      if (consider(p)) break;
    return best;
  }
  // Runs of one beginning can be long: find the end by halving, then test each record.
  int end = LowerBound(start, hi, [&](int p) { return classify(p) > 0 ? 0 : -1; });
  for (int p = start; p < end; ++p)
    if (consider(p)) break;
  return best;
}

bool TdxCustomMemData::SortedSearch(TField& field, const std::vector<std::uint8_t>* key, TLocateOptions options,
                                    bool forScanStart, int& position) {
  position = -1;
  const TdxMemField* mf = FData.ItemOf(field);
  if (!mf || field.IsBlob() || !FActive) return false;
  if (&field == FSortedField) {
    // A scan that starts at the first match and stops at the first record that no longer
    // matches relies on the matches being adjacent, which only a whole key guarantees.
    if (forScanStart && options.partialKey && IsTextType(field.DataType())) return false;
    position = FindMatch(*mf, nullptr, key, options);
    return true;
  }
  // Storage is not in an index's order, so an index cannot bound a storage scan.
  if (forScanStart || !FIndexes) return false;
  TdxMemIndex* index = FIndexes->GetIndexByField(&field);
  if (!index) return false;
  if (!RebuildIndexIfDirty(*index)) return true;  // an index that cannot be built finds nothing
  position = FindMatch(*mf, index, key, options);
  return true;
}

} // namespace memdata
