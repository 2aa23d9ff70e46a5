// The test data object: a CF_HDROP selection over a DROPFILES block made by the test, or a
// GetData that fails. Shared by the handler tests and the right-click benchmark.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <atomic>
#include <string>
#include <vector>

class TDropData final : public IDataObject {
public:
  // Each with one reference, for the caller to release.
  static TDropData* FromNames(const std::vector<std::wstring>& Names, bool Wide = true);
  static TDropData* FromBlock(const std::vector<unsigned char>& Block);
  static TDropData* Failing(HRESULT Result);

  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++Refs_; }
  STDMETHODIMP_(ULONG) Release() override;
  // A fresh copy of the block each time, as the shell's data object hands it out.
  STDMETHODIMP GetData(FORMATETC* Format, STGMEDIUM* Medium) override;
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  // The DROPFILES block for Names, as the shell builds it: the wide form holds the names as
  // they are, the ANSI form their form in the ANSI code page.
  static std::vector<unsigned char> BlockFor(const std::vector<std::wstring>& Names, bool Wide);
  const FORMATETC& LastFormat() const { return LastFormat_; }

private:
  TDropData() = default;
  std::atomic<ULONG> Refs_{1};
  std::vector<unsigned char> Block_;
  HRESULT Failure_ = S_OK;
  FORMATETC LastFormat_{};
};
