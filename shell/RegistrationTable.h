// The registry entries of the extension as data: DllRegisterServer writes them, the
// installer packages are generated from them (tools/vxwxs), so the two never drift.
// Portable: no Windows header, so that the package generator builds on the build machine.
#pragma once

#include <cstring>
#include <string>

#include "VxIdentity.h"

#define VX_CLASS_KEY "CLSID\\" VX_HANDLER_CLSID_TEXT

enum TRegData { rdText, rdLibraryPath, rdProgramIcon, rdProgramOpen };

struct TRegStep {
  const char* Key;    // below the scope's classes root
  const char* Value;  // nullptr: the key's default value
  TRegData Kind;
  const char* Text;   // for rdText
  bool CloseAfter;    // the key is closed after this step
  // Written alike by the 32-bit and the 64-bit DLL into the one key both views share;
  // the class key is per view, each naming its own DLL.
  bool Shared;
};

// In this order; consecutive steps on one key reuse it.
constexpr TRegStep RegSteps[] = {
    {VX_CLASS_KEY, nullptr, rdText, "Vaultrix Files", false, false},
    {VX_CLASS_KEY "\\InprocServer32", nullptr, rdLibraryPath, nullptr, false, false},
    {VX_CLASS_KEY "\\InprocServer32", "ThreadingModel", rdText, "Apartment", false, false},
    {"*\\shellex\\ContextMenuHandlers\\VxFiles", nullptr, rdText, VX_HANDLER_CLSID_TEXT, false, true},
    {".nwpki", nullptr, rdText, "VxFiles.EncodedFile", true, true},
    {"VxFiles.EncodedFile", nullptr, rdText, "Vaultrix Files file", false, true},
    {"VxFiles.EncodedFile\\DefaultIcon", nullptr, rdProgramIcon, nullptr, false, true},
    {"VxFiles.EncodedFile\\Shell\\Open\\Command", nullptr, rdProgramOpen, nullptr, true, true},
    {"Folder\\shellex\\ContextMenuHandlers\\VxFiles", nullptr, rdText, VX_HANDLER_CLSID_TEXT, false, true},
};

struct TRemovedKey {
  const char* Key;  // removed with everything below it
  // Shared by both views: it stays while the other bitness is registered.
  bool Shared;
};

// The class key comes first: the other view is asked after it is gone.
constexpr TRemovedKey RemovedKeys[] = {
    {VX_CLASS_KEY, false},
    {"*\\shellex\\ContextMenuHandlers\\VxFiles", true},
    {"Folder\\shellex\\ContextMenuHandlers\\VxFiles", true},
    {"VxFiles.EncodedFile", true},
    {".nwpki", true},
};

#undef VX_CLASS_KEY

// The data of a step for the DLL at Library with the main application at Program: real
// paths for DllRegisterServer, installer placeholders ("[#file]") for the packages.
// S is std::string or std::wstring; the table's own texts are ASCII.
template <typename S>
S StepData(const TRegStep& Step, const S& Library, const S& Program) {
  const S Quote(1, '"');
  switch (Step.Kind) {
    case rdText: return S(Step.Text, Step.Text + std::strlen(Step.Text));
    case rdLibraryPath: return Library;
    case rdProgramIcon: return Quote + Program + Quote + S(1, ',') + S(1, '0');
    case rdProgramOpen: {
      const char Tail[] = "0 \"%1\"";
      return Quote + Program + Quote + S(Tail, Tail + sizeof Tail - 1);
    }
  }
  return S();
}
