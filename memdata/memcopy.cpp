// Loading and saving a memory table: streams, files, the text form, and copying another table.
#include <fstream>

#include "memdata/codepage.h"
#include "memdata/collation.h"
#include "memdata/memdataset.h"

namespace memdata {

namespace {

// Sets a flag for the duration of a scope, also when it is left by an error.
class FlagGuard {
public:
  // Holds only a reference, so the flag must outlive the guard. If two guards are nested on one
  // flag, the inner one clears it when it ends.
  explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

private:
  bool& flag_;
};

class ControlsGuard {
public:
  // Pairs DisableControls with EnableControls, including when the scope is left by an exception.
  explicit ControlsGuard(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
  ~ControlsGuard() { ds_.EnableControls(); }
  ControlsGuard(const ControlsGuard&) = delete;
  ControlsGuard& operator=(const ControlsGuard&) = delete;

private:
  TDataSet& ds_;
};

// Keeps empty fields and does no quoting. For example, "a,,b" gives three parts, an empty line
// gives one empty part, and a value that contains the delimiter is split.
std::vector<std::string> SplitLine(const std::string& line, char delimiter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = line.find(delimiter, start);
    if (end == std::string::npos) {
      parts.push_back(line.substr(start));
      break;
    }
    parts.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

} // namespace

// Close followed by Open empties the table before reading. The load flag ends before
// FillBookMarks, so the steps after it run as ordinary operations. Controls stay disabled until
// Resync has run. First is skipped when filtered, because UpdateFilters has already placed the
// cursor on the first visible record.
void TdxCustomMemData::LoadFromStream(TStream& stream) {
  ControlsGuard hold(*this);
  {
    FlagGuard loading(FLoadFlag);
    Close();
    Open();
    TdxMemDataStreamReader reader(*this, stream);
    reader.LoadData();
  }
  FillBookMarks();
  ApplySort();
  UpdateFilters();
  if (!IsFiltered()) First();
  Resync();
}

// A closed table writes nothing and leaves the stream untouched.
void TdxCustomMemData::SaveToStream(TStream& stream) {
  if (!Active()) return;
  TdxMemDataStreamWriter writer(*this, stream);
  writer.SaveData();
}

void TdxCustomMemData::LoadFromBinaryFile(const std::string& fileName) {
  TMemoryStream stream(ReadWholeFile(fileName));
  LoadFromStream(stream);
}

void TdxCustomMemData::SaveToBinaryFile(const std::string& fileName) {
  if (!Active()) return;
  // The whole table is serialised into memory first and then written in one call.
  std::vector<std::uint8_t> bytes = TdxMemDataStreamWriter::Serialize(*this);
  WriteFileAtomically(fileName, bytes.data(), bytes.size());
}

void TdxCustomMemData::CreateFieldsFromStream(TStream& stream) {
  // Only field definitions are read; the table is left closed.
  Close();
  TdxMemDataStreamReader reader(*this, stream);
  reader.CreateFields();
}

void TdxCustomMemData::CreateFieldsFromBinaryFile(const std::string& fileName) {
  TMemoryStream stream(ReadWholeFile(fileName));
  CreateFieldsFromStream(stream);
}

// ---- text form -------------------------------------------------------------------------

void TdxCustomMemData::SaveToStrings(std::vector<std::string>& lines) {
  // Appends to lines without clearing it first. The header and each row list the non-blob data
  // fields in field order, joined by FDelimiterChar. Values go in as AsString gives them, with no
  // escaping.
  if (!Active()) return;
  ControlsGuard hold(*this);
  TBookmark current = GetBookmark();
  std::vector<TField*> columns;
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = Field(i);
    if (f->FieldKind() == TFieldKind::fkData && !f->IsBlob()) columns.push_back(f);
  }
  std::string header;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) header.push_back(FDelimiterChar);
    header += columns[i]->FieldName();
  }
  lines.push_back(header);
  for (First(); !Eof(); Next()) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) line.push_back(FDelimiterChar);
      line += columns[i]->AsString();
    }
    lines.push_back(line);
  }
  // The earlier position is restored only if its bookmark still exists and is visible.
  if (current && BookmarkValid(current)) GotoBookmark(current);
}

void TdxCustomMemData::LoadFromStrings(const std::vector<std::string>& lines) {
  // An empty vector leaves the table as it was, but a vector holding only a header line empties
  // it.
  if (lines.empty()) return;
  ControlsGuard hold(*this);
  {
    FlagGuard loading(FLoadFlag);
    Close();
    Open();
    std::vector<TField*> map;
    // A header name that is unknown, not a data field, or a blob gets a null slot. That column is
    // skipped, and the later columns still line up by position.
    for (const std::string& name : SplitLine(lines[0], FDelimiterChar)) {
      TField* f = FindField(name);
      map.push_back(f && f->FieldKind() == TFieldKind::fkData && !f->IsBlob() ? f : nullptr);
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::vector<std::string> parts = SplitLine(lines[i], FDelimiterChar);
      Append();
      // Parts beyond the header's width are ignored. Missing or empty parts leave the field null
      // rather than setting an empty string.
      for (std::size_t c = 0; c < parts.size() && c < map.size(); ++c)
        if (map[c] && !parts[c].empty()) map[c]->SetAsString(parts[c]);
      Post();
    }
  }
  // Unlike LoadFromStream, this does not rebuild bookmarks or refilter; it only moves to the first
  // record and re-sorts.
  First();
  ApplySort();
}

void TdxCustomMemData::SaveToTextFile(const std::string& fileName) {
  std::vector<std::string> lines;
  SaveToStrings(lines);
  std::string text;
  // Every line, including the last, ends with "\n", which LoadFromTextFile drops again when
  // splitting.
  for (const auto& l : lines) text += l + "\n";
  WriteFileAtomically(fileName, text.data(), text.size());
}

void TdxCustomMemData::LoadFromTextFile(const std::string& fileName) {
  std::vector<std::uint8_t> bytes = ReadWholeFile(fileName);
  std::vector<std::string> lines;
  std::string cur;
  // Splits on LF and drops one CR before it, so both CRLF and LF files read the same way.
  for (std::uint8_t b : bytes) {
    if (b == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(b));
    }
  }
  // A last line without a newline is kept, but a file ending in "\n" gives no extra empty line.
  if (!cur.empty()) lines.push_back(cur);
  LoadFromStrings(lines);
}

// ---- copying another table -------------------------------------------------------------

void TdxCustomMemData::CopyFromDataSet(TDataSet& source) {
  Close();
  CreateFieldsFromDataSet(&source);
  LoadFromDataSet(&source);
}

void TdxCustomMemData::CreateFieldsFromDataSet(TDataSet* source) {
  if (!source) return;
  // A source with neither fields nor field definitions leaves this table's fields alone.
  if (source->FieldCount() == 0 && source->FieldDefs().Count() == 0) return;
  Close();
  while (FieldCount() > 1) DestroyField(Field(FieldCount() - 1));
  AddFieldsFromDataSet(source);
}

void TdxCustomMemData::AddFieldsFromDataSet(TDataSet* source) {
  if (!source) return;
  // Skips unsupported types, any name equal to RecId's ignoring case, and names this table already
  // has.
  auto skip = [this](TFieldType type, const std::string& name) {
    if (!SupportedFieldType(type)) return true;
    if (FRecIdField && SameTextIgnoringCase(name, FRecIdField->FieldName())) return true;
    return FindField(name) != nullptr;
  };
  // Live source fields are preferred because they carry display, format and lookup settings. Field
  // definitions give only name, type and size.
  if (source->FieldCount() > 0) {
    for (int i = 0; i < source->FieldCount(); ++i) {
      TField* s = source->Field(i);
      if (skip(s->DataType(), s->FieldName())) continue;
      auto f = CreateField(s->DataType(), s->FieldName(), 0);
      // A label equal to the field name is stored as empty.
      f->SetDisplayLabel(s->DisplayLabel() == s->FieldName() ? std::string() : s->DisplayLabel());
      if (!s->DisplayWidthIsDefault()) f->SetDisplayWidth(s->DisplayWidth());
      f->SetEditMask(s->EditMask());
      f->SetVisible(s->Visible());
      // Size is copied only for strings and blobs; the other types have a fixed size.
      if (IsStringType(s->DataType()) || s->IsBlob()) f->SetSize(s->Size());
      if (s->IsBlob()) f->SetBlobType(s->BlobType());
      f->SetEditFormat(s->EditFormat());
      f->SetDisplayFormat(s->DisplayFormat());
      if (s->DataType() == ftFloat || s->DataType() == ftCurrency) {
        f->SetCurrency(s->Currency());
        f->SetPrecision(s->Precision());
      }
      // The field kind is copied, so a calculated or lookup field in the source stays one here.
      f->SetFieldKind(s->FieldKind());
      if (s->Lookup()) {
        f->SetKeyFields(s->KeyFields());
        f->SetLookupDataSet(s->LookupDataSet());
        f->SetLookupKeyFields(s->LookupKeyFields());
        f->SetLookupResultField(s->LookupResultField());
      }
      AddField(std::move(f));
    }
    return;
  }
  for (const TFieldDef& d : source->FieldDefs()) {
    if (skip(d.DataType, d.Name)) continue;
    auto f = CreateField(d.DataType, d.Name, (IsStringType(d.DataType) || IsBlobType(d.DataType)) ? d.Size : 0);
    AddField(std::move(f));
  }
}

void TdxCustomMemData::LoadFromDataSet(TDataSet* source) {
  if (!source || source->FieldCount() == 0 || !source->Active()) return;
  // A table holding only RecId first takes its fields from the source.
  if (FieldCount() <= 1) CreateFieldsFromDataSet(source);
  ControlsGuard holdThis(*this);
  // The source's cursor is moved to its first record and is left past its last record when the
  // copy ends.
  ControlsGuard holdSource(*source);
  source->First();
  Open();
  // Copied numbers stand as they are; the table numbers only records the source left blank.
  std::vector<TdxMemField*> autoInc;
  // The ftAutoInc items leave FIsNeedAutoIncList for the copy, so NumberAutoIncFields keeps the
  // copied values as set. RecId is an integer field and stays numbered.
  for (TdxMemField* mf : FData.FIsNeedAutoIncList)
    if (mf->FField && mf->FField->DataType() == ftAutoInc) autoInc.push_back(mf);
  auto isAutoInc = [&](const TField* f) {
    for (TdxMemField* mf : autoInc)
      if (mf->FField == f) return true;
    return false;
  };
  std::erase_if(FData.FIsNeedAutoIncList, [&](TdxMemField* mf) { return isAutoInc(mf->FField); });
  struct Pair {
    TField* from;
    TField* to;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < source->FieldCount(); ++i) {
    TField* s = source->Field(i);
    TField* d = FindField(s->FieldName());
    if (!d) continue;
    // Fields are paired by name only when their types match, or when an ftAutoInc source field
    // feeds an ftInteger field.
    bool typesFit = s->DataType() == d->DataType() || (s->DataType() == ftAutoInc && d->DataType() == ftInteger);
    if (typesFit) pairs.push_back(Pair{s, d});
  }
  try {
    while (!source->Eof()) {
      Append();
      for (const Pair& p : pairs) {
        Variant v = p.from->Value();
        p.to->SetValue(v);
        if (!v.IsNull() && isAutoInc(p.to)) {
          for (TdxMemField* mf : autoInc)
            if (mf->FField == p.to) mf->FMaxIncValue = std::max<std::int64_t>(mf->FMaxIncValue, v.AsInt64());
        }
      }
      Post();
      source->Next();
    }
  } catch (...) {
    // The fields go back on the list before rethrowing, so later posts number them again.
    for (TdxMemField* mf : autoInc) FData.FIsNeedAutoIncList.push_back(mf);
    throw;
  }
  for (TdxMemField* mf : autoInc) FData.FIsNeedAutoIncList.push_back(mf);
}

} // namespace memdata
