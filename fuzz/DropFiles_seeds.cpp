// The seeds of DropFiles_fuzz are the blocks of the reader's test table, one file per case:
//   DropFiles_seeds --write DIR   writes them
//   DropFiles_seeds --check DIR   fails when a file is missing or differs (a ctest test)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "DropFilesCases.h"

int main(int argc, char** argv) {
  const bool Write = argc == 3 && std::strcmp(argv[1], "--write") == 0;
  if (argc != 3 || (!Write && std::strcmp(argv[1], "--check") != 0)) {
    std::fprintf(stderr, "usage: DropFiles_seeds --write|--check DIR\n");
    return 2;
  }
  int Status = 0;
  for (const DropFilesCases::TCase& c : DropFilesCases::All()) {
    const std::string Path = std::string(argv[2]) + "/" + c.Name;
    if (Write) {
      std::ofstream Out(Path, std::ios::binary);
      Out.write(reinterpret_cast<const char*>(c.Block.data()), static_cast<std::streamsize>(c.Block.size()));
      if (!Out) {
        std::fprintf(stderr, "cannot write %s\n", Path.c_str());
        Status = 1;
      }
      continue;
    }
    std::ifstream In(Path, std::ios::binary);
    const std::vector<unsigned char> Seed((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (!In.is_open() || Seed != c.Block) {
      std::fprintf(stderr, "%s: %s (DropFiles_seeds --write %s)\n", Path.c_str(),
                   In.is_open() ? "differs from the test table" : "missing", argv[2]);
      Status = 1;
    }
  }
  return Status;
}
