/*
 * Turns paths into the two kinds of selection object the shell hands out. Both makers clear the
 * output, refuse an empty list, and make each path full and check that it exists before it is
 * parsed into a pidl. The data object comes from one parent folder, so its paths are split into
 * folder and name and must share the folder; the item array takes absolute pidls and needs no
 * common folder. Once the output pointer is accepted, a failure leaves it null and Error filled.
 */
#include "ShellSelection.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "WinHandles.h"

namespace {

std::wstring HexOf(HRESULT hr) {
  static const wchar_t Digits[] = L"0123456789ABCDEF";
  const unsigned long Value = static_cast<unsigned long>(hr);
  std::wstring Text = L"0x";
  for (int Shift = 28; Shift >= 0; Shift -= 4) Text += Digits[(Value >> Shift) & 0xF];
  return Text;
}

// Ignores case and the user's locale, so "C:\Data\" and "c:\data\" count as one folder.
bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// S_OK, or the system's code with a message naming the path.
HRESULT CheckExists(const std::wstring& Full, std::wstring& Error) {
  if (::GetFileAttributesW(Full.c_str()) != INVALID_FILE_ATTRIBUTES) return S_OK;
  // Read at once, before the string work below can make a call that changes it.
  const DWORD Code = ::GetLastError();
  Error = Full + L": no such file or folder (system error " + std::to_wstring(Code) + L")";
  return HRESULT_FROM_WIN32(Code);
}

}  // namespace

std::wstring FullPathOf(const std::wstring& Path) {
  std::vector<wchar_t> Buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Buffer.size()), Buffer.data(), nullptr);
    if (n == 0) return Path;
    // On success n leaves out the terminator and is below the buffer size; when the buffer is too
    // small, n includes it. A path of 300 characters first gives 301, the buffer grows to that,
    // and the next round returns 300.
    if (n < Buffer.size()) return std::wstring(Buffer.data(), n);
    Buffer.resize(n);
  }
}

HRESULT MakeSelectionDataObject(const std::vector<std::wstring>& Paths, IDataObject** Object, std::wstring& Error) {
  if (!Object) return E_POINTER;
  *Object = nullptr;
  if (Paths.empty()) {
    Error = L"no paths to select";
    return E_INVALIDARG;
  }

  std::wstring Folder;
  std::vector<std::wstring> Names;
  for (const std::wstring& Given : Paths) {
    const std::wstring Full = FullPathOf(Given);
    if (const HRESULT Missing = CheckExists(Full, Error)) return Missing;
    // Trailing separators are cut so that "C:\Data\" yields the name "Data". The limit of 3
    // characters keeps "C:\" whole, and the check below then finds nothing after its separator and
    // refuses it.
    std::wstring Trimmed = Full;
    while (Trimmed.size() > 3 && (Trimmed.back() == L'\\' || Trimmed.back() == L'/')) Trimmed.pop_back();
    const size_t Cut = Trimmed.find_last_of(L"\\/");
    if (Cut == std::wstring::npos || Cut + 1 == Trimmed.size()) {
      Error = Full + L": a drive root has no folder of its own to select it in";
      return E_INVALIDARG;
    }
    // The folder keeps its separator: "C:\" stays a root, not the drive's current folder.
    const std::wstring ItemFolder = Trimmed.substr(0, Cut + 1);
    // Empty only for the first path, since ItemFolder holds at least its separator. That path sets
    // the folder for the others.
    if (Folder.empty()) {
      Folder = ItemFolder;
    } else if (!SameFolder(Folder, ItemFolder)) {
      Error = Full + L": not in " + Folder + L" (a selection holds items of one folder)";
      return E_INVALIDARG;
    }
    Names.push_back(Trimmed.substr(Cut + 1));
  }

  TComPtr<IShellFolder> Desktop;
  HRESULT hr = ::SHGetDesktopFolder(Desktop.put());
  if (FAILED(hr)) {
    Error = L"SHGetDesktopFolder failed: " + HexOf(hr);
    return hr;
  }
  TPidlHandle FolderPidl;
  // ParseDisplayName takes a writable string, so it gets a copy and Folder stays intact for the
  // messages.
  std::wstring FolderName = Folder;
  hr = Desktop->ParseDisplayName(nullptr, nullptr, &FolderName[0], nullptr, FolderPidl.put(), nullptr);
  if (FAILED(hr)) {
    Error = L"ParseDisplayName(" + Folder + L") failed: " + HexOf(hr);
    return hr;
  }
  TComPtr<IShellFolder> Parent;
  hr = Desktop->BindToObject(FolderPidl.get(), nullptr, IID_IShellFolder, Parent.put_void());
  if (FAILED(hr)) {
    Error = L"BindToObject(" + Folder + L") failed: " + HexOf(hr);
    return hr;
  }

  // Children owns the pidls and Items lends their raw pointers in the same order. Both must live
  // until GetUIObjectOf has returned.
  std::vector<TPidlHandle> Children;
  std::vector<LPCITEMIDLIST> Items;
  for (std::wstring& Name : Names) {
    TPidlHandle Child;
    // Parsed relative to Parent, which gives the single-level pidl that GetUIObjectOf expects from
    // its own folder.
    hr = Parent->ParseDisplayName(nullptr, nullptr, &Name[0], nullptr, Child.put(), nullptr);
    if (FAILED(hr)) {
      Error = L"ParseDisplayName(" + Name + L") in " + Folder + L" failed: " + HexOf(hr);
      return hr;
    }
    Items.push_back(Child.get());
    Children.push_back(std::move(Child));
  }

  hr = Parent->GetUIObjectOf(nullptr, static_cast<UINT>(Items.size()), Items.data(), IID_IDataObject, nullptr,
                             reinterpret_cast<void**>(Object));
  if (FAILED(hr)) {
    *Object = nullptr;
    Error = L"GetUIObjectOf(IID_IDataObject) in " + Folder + L" failed: " + HexOf(hr);
  }
  return hr;
}

HRESULT MakeSelectionItemArray(const std::vector<std::wstring>& Paths, IShellItemArray** Array, std::wstring& Error) {
  if (!Array) return E_POINTER;
  *Array = nullptr;
  if (Paths.empty()) {
    Error = L"no paths to select";
    return E_INVALIDARG;
  }
  // The same split as above: Owned frees the pidls on every return, and Items only borrows them
  // for the call at the end.
  std::vector<TPidlHandle> Owned;
  std::vector<LPCITEMIDLIST> Items;
  for (const std::wstring& Given : Paths) {
    const std::wstring Full = FullPathOf(Given);
    if (const HRESULT Missing = CheckExists(Full, Error)) return Missing;
    TPidlHandle Pidl;
    // Parses the full path from the desktop down, so the pidl is absolute and the items may lie in
    // different folders.
    const HRESULT hr = ::SHParseDisplayName(Full.c_str(), nullptr, Pidl.put(), 0, nullptr);
    if (FAILED(hr)) {
      Error = L"SHParseDisplayName(" + Full + L") failed: " + HexOf(hr);
      return hr;
    }
    Items.push_back(Pidl.get());
    Owned.push_back(std::move(Pidl));
  }
  const HRESULT hr = ::SHCreateShellItemArrayFromIDLists(static_cast<UINT>(Items.size()), Items.data(), Array);
  if (FAILED(hr)) {
    *Array = nullptr;
    Error = L"SHCreateShellItemArrayFromIDLists failed: " + HexOf(hr);
  }
  return hr;
}
