// The binary settings file: records of keys and typed values.
#include <cstring>

#include "NwIni.h"
#include "NwIniInternal.h"
#include "NwTools.h"

namespace {

void WriteInt32(TStream& S, int32_t V) {
  uint8_t b[4];
  EncodeInt32LE(V, b);
  S.WriteBuffer(b, 4);
}

void WriteByte(TStream& S, uint8_t B) { S.WriteBuffer(&B, 1); }

// Reads the records of the binary file. Every length is checked against what is left
// before anything is allocated, so a damaged file gives EReadError, never a huge block.
class TRecordReader {
public:
  explicit TRecordReader(TStream& S) : S_(S) {}
  bool AtEnd() { return S_.Remaining() <= 0; }
  int64_t Remaining() { return S_.Remaining(); }
  void Read(void* Buffer, int64_t Count) {
    if (Count < 0 || Count > Remaining()) throw EReadError();
    S_.ReadBuffer(Buffer, static_cast<int32_t>(Count));
  }
  uint8_t Byte() {
    uint8_t b = 0;
    Read(&b, 1);
    return b;
  }
  int32_t Int32() {
    uint8_t b[4];
    Read(b, 4);
    return DecodeInt32LE(b);
  }
  // A string record; Limit bounds its total size (length field included) further.
  std::string Record(int64_t Limit = INT64_MAX) {
    std::string text;
    if (!ReadStringRecordWithin(S_, text, Limit)) throw EReadError();
    return text;
  }
  void Skip(int64_t Count) {
    if (Count < 0 || Count > Remaining()) throw EReadError();
    if (Count == 0) return;
    const int64_t to = S_.Position() + Count;
    if (S_.Seek(Count, TSeekOrigin::soCurrent) != to) throw EReadError();
  }

private:
  TStream& S_;
};

// One value record's payload, read in full before the tree is touched, so a damaged
// record neither leaves a half-made entry nor clears an existing value. Every part owns
// its memory, so nothing leaks when a later read throws.
struct TPayload {
  uint8_t Flag = 0;
  int32_t Number = 0;
  double Real = 0;
  std::string Text;
  std::unique_ptr<TStringList> Items;
  TNwDataBlock Data;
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
    case ivtString:
      p.Text = in.Record();
      break;
    case ivtMultiString:
      p.Items.reset(new TStringList);
      for (int64_t left = Size; left > 0;) {
        p.Items->Add(in.Record(left));
        left -= static_cast<int64_t>((*p.Items)[p.Items->Count() - 1].size()) + 4;
      }
      break;
    case ivtBinary: {
      p.DataSize = in.Int32();
      if (p.DataSize < 0 || p.DataSize > in.Remaining()) throw EReadError();
      if (p.DataSize > 0) {
        void* block = nullptr;
        NwMemoryRoutines.MemAlloc(block, static_cast<size_t>(p.DataSize));
        p.Data.reset(static_cast<uint8_t*>(block));
        in.Read(p.Data.get(), p.DataSize);
      }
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

void TNwIniFile::WriteBinaryKey(TStream& Stream, const std::string& KeyPath, TNwIniEntry* Key) {
  nwini::ForEachKey(Key, KeyPath, Delimiter_, [&Stream](const std::string& Path, TNwIniEntry* K) {
    WriteByte(Stream, 1);
    WriteStringRecord(Stream, Path);
    for (int32_t i = 0; i < K->Children.Count(); ++i) {
      TNwIniEntry* c = nwini::ChildAt(K, i);
      if (!c || c->ValueType == ivtUnknown || c->ValueType > ivtFloat) continue;
      WriteByte(Stream, 0);
      WriteStringRecord(Stream, c->Name);
      WriteByte(Stream, c->ValueType);
      switch (c->ValueType) {
        case ivtBoolean:
          WriteInt32(Stream, 1);
          WriteByte(Stream, c->BoolValue);
          break;
        case ivtInteger:
          WriteInt32(Stream, 4);
          WriteInt32(Stream, c->IntValue);
          break;
        case ivtString: {
          const std::string text = c->StrText();
          if (text.size() > INT32_MAX - 4) throw EWriteError();
          WriteInt32(Stream, static_cast<int32_t>(text.size() + 4));
          WriteStringRecord(Stream, text);
          break;
        }
        case ivtMultiString: {
          int64_t size = 0;
          if (c->Lines)
            for (const std::string& item : *c->Lines) size += static_cast<int64_t>(item.size()) + 4;
          if (size > INT32_MAX) throw EWriteError();
          WriteInt32(Stream, static_cast<int32_t>(size));
          if (c->Lines)
            for (const std::string& item : *c->Lines) WriteStringRecord(Stream, item);
          break;
        }
        case ivtBinary: {
          const int32_t n = c->BinData && c->BinSize > 0 ? c->BinSize : 0;
          if (n > INT32_MAX - 4) throw EWriteError();
          WriteInt32(Stream, n + 4);
          WriteInt32(Stream, n);
          Stream.WriteBuffer(c->BinData.get(), n);
          break;
        }
        case ivtFloat: {
          uint64_t bits = 0;
          std::memcpy(&bits, &c->FloatValue, 8);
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

// Works on the entry of the current key record: one lookup among its children per value.
void TNwIniFile::ReadBinaryStream(TStream& Stream) {
  TRecordReader in(Stream);
  TNwIniEntry* const root = Root_.get();
  TNwIniEntry* parent = root;
  bool skip = false;
  std::string name;
  while (!in.AtEnd()) {
    const uint8_t kind = in.Byte();
    name = in.Record();
    if (kind != 0) {
      if (!name.empty() && name[0] != Delimiter_) name.insert(name.begin(), Delimiter_);
      TNwIniEntry* key = OpenSectionKey(name);
      skip = !key;  // value records up to the next key record that opens are skipped
      if (key) parent = key;
      continue;
    }

    const uint8_t type = in.Byte();
    const int32_t size = in.Int32();
    if (size < 0 || size > in.Remaining()) throw EReadError();
    // Unknown types have no payload we could give meaning to: step over them by size.
    if (skip || type < ivtBoolean || type > ivtFloat) {
      in.Skip(size);
      continue;
    }
    TPayload p;
    ReadPayload(in, type, size, p);

    TNwIniEntry* entry = name.empty() ? (parent != root ? parent : nullptr) : parent->FindChild(name);
    if (!entry) entry = TNwIniEntry::NewChild(*parent, name, false);
    switch (type) {
      case ivtBoolean: entry->SetBool(p.Flag != 0); entry->BoolValue = p.Flag; break;
      case ivtInteger: entry->SetInteger(p.Number); break;
      case ivtString: entry->TakeString(nwini::NewStrBlock(p.Text)); break;
      case ivtMultiString:
        // Items of a multi-string are added to an existing one; anything else replaces.
        if (entry->ValueType == ivtMultiString && entry->Lines) {
          for (const std::string& item : *p.Items) entry->Lines->Add(item);
        } else {
          entry->TakeLines(std::move(p.Items));
        }
        break;
      case ivtBinary: entry->TakeBinary(std::move(p.Data), p.DataSize); break;
      case ivtFloat: entry->SetFloat(p.Real); break;
      default: break;
    }
  }
}
