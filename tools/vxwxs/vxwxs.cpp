// vxwxs: the installer's registry rows and codes, made on the build machine.
//   vxwxs rows HKLM|HKCU DIR            VxShellClass64.wxi, VxShellClass32.wxi, VxShellShared.wxi
//   vxwxs product-code UPGRADECODE NAME the product code of that name (a version) in that family
//   vxwxs version                       the project's version, as the DLLs carry it
//   vxwxs file-version FILE             a DLL's file version (its version resource), for File.Version
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "FileVersion.h"
#include "WixRows.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vxwxs rows HKLM|HKCU DIR\n"
               "       vxwxs product-code UPGRADECODE NAME\n"
               "       vxwxs version\n"
               "       vxwxs file-version FILE\n");
  return 2;
}

void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Text;
  Out.close();
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "rows") == 0) {
      const std::string Root = argv[2], Dir = argv[3];
      // The shared keys' component has no file; a user's profile folder wants its key path
      // in HKCU rather than a file, so there every component takes its first row.
      const bool User = Root == "HKCU";
      const struct {
        TWixRowSet Set;
        const char* File;
        bool RegistryKeyPath;
      } Files[] = {
          {TWixRowSet::Class64, "VxShellClass64.wxi", User},
          {TWixRowSet::Class32, "VxShellClass32.wxi", User},
          {TWixRowSet::Shared, "VxShellShared.wxi", true},
      };
      for (const auto& f : Files) WriteFile(Dir + "/" + f.File, WixRows(f.Set, {Root, f.RegistryKeyPath}));
      return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "product-code") == 0) {
      std::printf("%s\n", NameGuid(argv[2], argv[3]).c_str());
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "version") == 0) {
      std::printf("%s\n", VX_PROJECT_VERSION);
      return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "file-version") == 0) {
      std::ifstream In(argv[2], std::ios::binary);
      const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      if (!In.good() && !In.eof()) throw std::runtime_error(std::string("cannot read ") + argv[2]);
      const std::string Version = FileVersionOf(Bytes);
      if (Version.empty()) throw std::runtime_error(std::string("no version resource in ") + argv[2]);
      std::printf("%s\n", Version.c_str());
      return 0;
    }
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxwxs: %s\n", e.what());
    return 1;
  }
}
