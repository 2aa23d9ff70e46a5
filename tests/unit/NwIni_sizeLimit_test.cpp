// The writers never write more than the readers accept: a save that would pass the size
// limit of a settings stream fails before its bytes pass it. A deep chain of keys makes
// the output large from a small tree (every key's record or header holds its full path),
// and a stream that counts and drops the bytes takes it.
#include <cstdint>
#include <string>

#include "NwIni_fixture.h"

namespace {

using namespace nwini_test;

class TCountingStream : public TStream {
public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t Count) override {
    Count_ += Count;
    return Count;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin) override { return Offset == 0 ? Count_ : -1; }
  int64_t Count() const { return Count_; }

private:
  int64_t Count_ = 0;
};

constexpr int64_t kLimit = INT32_MAX;  // what a 32-bit count holds: the readers' limit

// Chains of Depth keys below the root, the keys of each named by Length of its own
// letter, and a root value "p" of Pad bytes (binary) or letters (text).
void BuildChains(TNwIniFile& ini, int Chains, int64_t Depth, size_t Length, size_t Pad) {
  for (int c = 0; c < Chains; ++c) {
    TNwIniEntry* key = ini.Root();
    for (int64_t i = 0; i < Depth; ++i)
      key = TNwIniEntry::NewChild(*key, std::string(Length, static_cast<char>('a' + c)), true);
  }
  if (ini.BinaryMode()) SetBinary(ini, "\\", "p", std::string(Pad, '\x5A'));
  else ini.WriteString("\\", "p", std::string(Pad, 'x'));
}

// The bytes the writers make of them: the key records (kind, length, path) or the
// sections (empty line, header), the key paths growing by Length + 1 each; the root's
// record or the warning line; the value record or line of "p".
int64_t ChainBytes(bool Binary, int Chains, int64_t Depth, size_t Length, size_t Pad) {
  const int64_t paths = static_cast<int64_t>(Length + 1) * Depth * (Depth + 1) / 2 - Depth;
  if (Binary) return 5 + Chains * (5 * Depth + paths) + (15 + static_cast<int64_t>(Pad));
  const int64_t warning = 1 + 46 + 2;
  return warning + Chains * (6 * Depth + paths) + (4 + static_cast<int64_t>(Pad));
}

TEST(NwIniSizeLimit, ChainBytesAreWhatTheWritersWrite) {
  for (bool binary : {false, true}) {
    TNwIniFile ini;
    ini.SetBinaryMode(binary);
    BuildChains(ini, 2, 3, 5, 7);
    EXPECT_EQ(static_cast<int64_t>(SaveBytes(ini).size()), ChainBytes(binary, 2, 3, 5, 7)) << binary;
  }
}

// Exactly the limit is written whole; one byte more fails with an error that names the
// limit, after no more bytes than the limit reached the stream, and changes nothing. The
// limit is counted in one place for both writers; the text case shows that the text
// writer's own lines count.
TEST(NwIniSizeLimit, SaveThatWouldPassTheLimitFails) {
  // Paths below 64 KB: blocks the allocators reuse, so the test stays quick under the
  // sanitizers too.
  constexpr int kChains = 4;
  constexpr int64_t kDepth = 18915;
  constexpr size_t kLength = 2;
  struct TCase {
    bool Binary;
    int64_t Over;  // bytes past the limit
  };
  constexpr TCase kCases[] = {{true, 0}, {true, 1}, {false, 1}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::string(c.Binary ? "binary, " : "text, ") + std::to_string(c.Over) + " bytes over");
    const int64_t chain = ChainBytes(c.Binary, kChains, kDepth, kLength, 0);
    ASSERT_LT(chain, kLimit);
    TNwIniFile ini;
    ini.SetBinaryMode(c.Binary);
    BuildChains(ini, kChains, kDepth, kLength, static_cast<size_t>(kLimit - chain + c.Over));
    const bool modified = ini.Modified();
    TCountingStream out;
    if (c.Over == 0) {
      ini.SaveToStream(out);
      EXPECT_EQ(out.Count(), kLimit);
      continue;
    }
    try {
      ini.SaveToStream(out);
      ADD_FAILURE() << "no error";
    } catch (const ENwIniError& e) {
      EXPECT_NE(e.Message().find("2147483647 bytes"), std::string::npos) << e.Message();
    }
    EXPECT_LE(out.Count(), kLimit);
    EXPECT_EQ(ini.Modified(), modified);
  }
}

}  // namespace
