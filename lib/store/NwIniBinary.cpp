// The binary settings file: records of keys and typed values.
#include "NwIniBinary.h"

#include <cstring>

#include "NwIniArena.h"
#include "NwIniInternal.h"
#include "NwIniSource.h"
#include "NwTools.h"

namespace {

void WriteInt32(TStream& S, int32_t V) {
  uint8_t b[4];
  EncodeInt32LE(V, b);
  S.WriteBuffer(b, 4);
}

void WriteByte(TStream& S, uint8_t B) { S.WriteBuffer(&B, 1); }

// Reads the fields of a payload from the bytes of its record. Every length is checked
// against what is left before it is used, so a damaged file gives EReadError, never a
// huge block. Strings are ranges of the record's bytes.
class TRecordReader {
public:
  TRecordReader(const char* Data, size_t Size) : P_(Data), End_(Data + Size) {}
  int64_t Remaining() const { return End_ - P_; }
  const char* Take(int64_t Count) {
    if (Count < 0 || Count > Remaining()) throw EReadError();
    const char* p = P_;
    P_ += Count;
    return p;
  }
  uint8_t Byte() { return static_cast<uint8_t>(*Take(1)); }
  int32_t Int32() { return DecodeInt32LE(reinterpret_cast<const uint8_t*>(Take(4))); }
  // A record (NwTools.h); Limit bounds its total size (length field included) further.
  const char* Record(size_t& Size, int64_t Limit = INT64_MAX) {
    const uint8_t* field = reinterpret_cast<const uint8_t*>(Take(4));
    const int32_t n = RecordLength(field, Limit, Remaining());
    if (n < 0) throw EReadError();
    Size = static_cast<size_t>(n);
    return Take(n);
  }

private:
  const char* P_;
  const char* const End_;
};

// One value record's payload, read in full before the tree is touched, so a damaged
// record neither leaves a half-made entry nor clears an existing value. Texts and bytes
// are ranges of the record, copied into the arena when the entry takes them; only the
// items of a multi-string are copies, which own their memory, so nothing leaks when a
// later read throws.
struct TPayload {
  uint8_t Flag = 0;
  int32_t Number = 0;
  double Real = 0;
  const char* Text = nullptr;
  size_t TextSize = 0;
  std::unique_ptr<TStringList> Items;
  const uint8_t* Data = nullptr;
  int32_t DataSize = 0;
};

void ReadPayload(TRecordReader& in, uint8_t Type, int32_t Size, TPayload& p) {
  switch (Type) {
    case ivtBoolean:
      p.Flag = in.Byte();
      break;
    case ivtInteger:
      p.Number = in.Int32();
      break;
    case ivtString: {
      p.Text = in.Record(p.TextSize);
      const void* nul = std::memchr(p.Text, '\0', p.TextSize);  // the text ends at its first NUL
      if (nul) p.TextSize = static_cast<size_t>(static_cast<const char*>(nul) - p.Text);
      break;
    }
    case ivtMultiString:
      p.Items.reset(new TStringList);
      for (int64_t left = Size; left > 0;) {
        size_t n = 0;
        const char* item = in.Record(n, left);
        p.Items->Add(std::string(item, n));
        left -= static_cast<int64_t>(n) + 4;
      }
      break;
    case ivtBinary: {
      size_t n = 0;
      p.Data = reinterpret_cast<const uint8_t*>(in.Record(n));
      p.DataSize = static_cast<int32_t>(n);
      break;
    }
    case ivtFloat: {
      const int32_t low = in.Int32();
      const int32_t high = in.Int32();
      const uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | static_cast<uint32_t>(low);
      std::memcpy(&p.Real, &bits, 8);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void TNwIniBinaryFormat::Write(TStream& Stream, TNwIniEntry& Root, char Delimiter) {
  nwini::ForEachKey(&Root, std::string(), Delimiter, [&Stream](const std::string& Path, TNwIniEntry* K) {
    WriteByte(Stream, 1);
    WriteRecord(Stream, Path.data(), Path.size());
    for (int32_t i = 0; i < K->ChildCount(); ++i) {
      TNwIniEntry* c = K->Child(i);
      if (c->ValueType() == ivtUnknown || c->ValueType() > ivtFloat) continue;
      WriteByte(Stream, 0);
      WriteRecord(Stream, c->NameData(), c->NameSize());
      WriteByte(Stream, c->ValueType());
      switch (c->ValueType()) {
        case ivtBoolean:
          WriteInt32(Stream, 1);
          WriteByte(Stream, c->BoolValue());
          break;
        case ivtInteger:
          WriteInt32(Stream, 4);
          WriteInt32(Stream, c->IntValue());
          break;
        case ivtString: {
          const size_t n = c->StrSize();
          if (n > INT32_MAX - 4) throw EWriteError();
          WriteInt32(Stream, static_cast<int32_t>(n + 4));
          WriteRecord(Stream, c->StrData(), n);
          break;
        }
        case ivtMultiString: {
          int64_t size = 0;
          const TStringList* items = c->Lines();
          if (items)
            for (const std::string& item : *items) size += static_cast<int64_t>(item.size()) + 4;
          if (size > INT32_MAX) throw EWriteError();
          WriteInt32(Stream, static_cast<int32_t>(size));
          if (items)
            for (const std::string& item : *items) WriteRecord(Stream, item.data(), item.size());
          break;
        }
        case ivtBinary: {
          const int32_t n = c->BinData() && c->BinSize() > 0 ? c->BinSize() : 0;
          if (n > INT32_MAX - 4) throw EWriteError();
          WriteInt32(Stream, n + 4);
          WriteRecord(Stream, c->BinData(), static_cast<size_t>(n));
          break;
        }
        case ivtFloat: {
          uint64_t bits = 0;
          const double real = c->FloatValue();
          std::memcpy(&bits, &real, 8);
          WriteInt32(Stream, 8);
          WriteInt32(Stream, static_cast<int32_t>(static_cast<uint32_t>(bits)));
          WriteInt32(Stream, static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
          break;
        }
        default:
          break;
      }
    }
  });
}

namespace {

// The length of the record at Offset of Data, checked against Limit (its total size,
// length field included) and against the bytes the source has; EReadError otherwise.
size_t RecordEnd(TNwIniSource& In, size_t Offset, int64_t Limit = INT64_MAX) {
  if (In.Have(Offset + 4) < Offset + 4) throw EReadError();
  const int32_t n = RecordLength(reinterpret_cast<const uint8_t*>(In.Data() + Offset), Limit, INT32_MAX);
  if (n < 0) throw EReadError();
  const size_t end = Offset + 4 + static_cast<size_t>(n);
  if (In.Have(end) < end) throw EReadError();
  return end;
}

// One record read whole at the read position: a key record is its kind and path; a value
// record adds type, size and what the reader takes of its payload. That is the size for a
// multi-string, a skipped value or an unknown type, and otherwise what the type itself
// holds, as the fields are read one after the other; the size field must still not point
// past the end. Offsets, since the source's bytes may move while it is made whole.
struct TRecord {
  bool IsKey = false;
  size_t NameSize = 0;  // the name lies at offset 5
  uint8_t Type = 0;
  int32_t Size = 0;
  size_t Payload = 0;  // offset of the payload
  size_t End = 0;  // the record's size
};

TRecord NextRecord(TNwIniSource& In, bool Skip) {
  TRecord r;
  const size_t named = RecordEnd(In, 1);
  r.NameSize = named - 5;
  r.IsKey = In.Data()[0] != 0;
  if (r.IsKey) {
    r.End = named;
    return r;
  }
  r.Payload = named + 5;
  if (In.Have(r.Payload) < r.Payload) throw EReadError();
  r.Type = static_cast<uint8_t>(In.Data()[named]);
  r.Size = DecodeInt32LE(reinterpret_cast<const uint8_t*>(In.Data() + named + 1));
  if (r.Size < 0 || In.Have(r.Payload + static_cast<size_t>(r.Size)) < r.Payload + static_cast<size_t>(r.Size))
    throw EReadError();
  size_t taken = static_cast<size_t>(r.Size);
  if (!Skip) {
    switch (r.Type) {
      case ivtBoolean: taken = 1; break;
      case ivtInteger: taken = 4; break;
      case ivtFloat: taken = 8; break;
      case ivtString:
      case ivtBinary:
        r.End = RecordEnd(In, r.Payload);
        return r;
      default: break;
    }
  }
  r.End = r.Payload + taken;
  if (In.Have(r.End) < r.End) throw EReadError();
  return r;
}

}  // namespace

// Works on the entry of the current key record: one lookup among its children per value.
// Each record is read whole before it is parsed; the names of new entries and the
// strings and bytes of values are copied into the arena.
void TNwIniBinaryFormat::Read(TStream& Stream, TNwIniEntry& Root, TNwIniArena& Arena, char Delimiter,
                              const TOpenSection& OpenSection) {
  TNwIniSource source(Stream, false);
  TNwIniEntry* const root = &Root;
  TNwIniEntry* parent = root;
  bool skip = false;
  std::string path;
  TNwIniLoadIndex index(Arena);
  while (source.Have(1) > 0) {
    const TRecord r = NextRecord(source, skip);
    const char* const record = source.Data();
    const char* const name = record + 5;
    const size_t nameSize = r.NameSize;
    if (r.IsKey) {
      path.assign(name, nameSize);
      if (!path.empty() && path[0] != Delimiter) path.insert(path.begin(), Delimiter);
      TNwIniEntry* key = OpenSection(path);
      skip = !key;  // value records up to the next key record that opens are skipped
      if (key) parent = key;
      source.Skip(r.End);
      continue;
    }
    const uint8_t type = r.Type;
    // Unknown types have no payload we could give meaning to: they are stepped over by size.
    if (skip || type < ivtBoolean || type > ivtFloat) {
      source.Skip(r.End);
      continue;
    }
    TRecordReader in(record + r.Payload, r.End - r.Payload);
    TPayload p;
    ReadPayload(in, type, r.Size, p);

    TNwIniEntry* entry = nullptr;
    if (nameSize == 0) {
      entry = parent != root ? parent : nullptr;
    } else {
      const uint32_t hash = TNwIniLoadIndex::HashOf(name, nameSize);
      entry = index.Find(*parent, name, nameSize, hash);
      if (!entry) entry = index.Add(*parent, name, nameSize, hash);
    }
    if (!entry) entry = TNwIniEntry::NewChild(*parent, std::string(), false);
    switch (type) {
      case ivtBoolean: entry->SetBoolByte(p.Flag); break;
      case ivtInteger: entry->SetInteger(p.Number); break;
      case ivtString: entry->BorrowString(Arena.Copy(p.Text, p.TextSize), p.TextSize); break;
      case ivtMultiString:
        // Items of a multi-string are added to an existing one; anything else replaces.
        if (TStringList* lines = entry->EditLines()) {
          for (const std::string& item : *p.Items) lines->Add(item);
        } else {
          entry->TakeLines(std::move(p.Items));
        }
        break;
      case ivtBinary:
        entry->BorrowBinary(reinterpret_cast<const uint8_t*>(Arena.Copy(reinterpret_cast<const char*>(p.Data),
                                                                        static_cast<size_t>(p.DataSize))),
                            p.DataSize);
        break;
      case ivtFloat: entry->SetFloat(p.Real); break;
      default: break;
    }
    source.Skip(r.End);
  }
}
