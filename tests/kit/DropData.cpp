#include "DropData.h"

#include <shlobj.h>

#include <cstring>

#include "RtlCodePage.h"

std::vector<unsigned char> TDropData::BlockFor(const std::vector<std::wstring>& Names, bool Wide) {
  std::vector<unsigned char> Block(sizeof(DROPFILES));
  DROPFILES Header{};
  Header.pFiles = sizeof(DROPFILES);
  Header.fWide = Wide;
  std::memcpy(Block.data(), &Header, sizeof Header);
  auto Append = [&](const void* Data, size_t Size) {
    const unsigned char* p = static_cast<const unsigned char*>(Data);
    Block.insert(Block.end(), p, p + Size);
  };
  for (const std::wstring& Name : Names) {
    if (Wide) {
      Append(Name.c_str(), (Name.size() + 1) * sizeof(wchar_t));
    } else {
      const std::string Ansi = WideToAnsiShown(Name);
      Append(Ansi.c_str(), Ansi.size() + 1);
    }
  }
  const wchar_t End = 0;
  Append(&End, Wide ? sizeof End : 1);
  return Block;
}

TDropData* TDropData::FromNames(const std::vector<std::wstring>& Names, bool Wide) {
  return FromBlock(BlockFor(Names, Wide));
}

TDropData* TDropData::FromBlock(const std::vector<unsigned char>& Block) {
  TDropData* Data = new TDropData;
  Data->Block_ = Block;
  return Data;
}

TDropData* TDropData::Failing(HRESULT Result) {
  TDropData* Data = new TDropData;
  Data->Failure_ = Result;
  return Data;
}

STDMETHODIMP TDropData::QueryInterface(REFIID Iid, void** Result) {
  if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDataObject)) {
    AddRef();
    *Result = static_cast<IDataObject*>(this);
    return S_OK;
  }
  *Result = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TDropData::Release() {
  const ULONG Count = --Refs_;
  if (Count == 0) delete this;
  return Count;
}

STDMETHODIMP TDropData::GetData(FORMATETC* Format, STGMEDIUM* Medium) {
  LastFormat_ = *Format;
  if (Failure_ != S_OK) return Failure_;
  if (Format->cfFormat != CF_HDROP || !(Format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
  HGLOBAL Global = GlobalAlloc(GMEM_MOVEABLE, Block_.size());
  if (!Global) return E_OUTOFMEMORY;
  std::memcpy(GlobalLock(Global), Block_.data(), Block_.size());
  GlobalUnlock(Global);
  *Medium = STGMEDIUM{};
  Medium->tymed = TYMED_HGLOBAL;
  Medium->hGlobal = Global;
  return S_OK;
}
