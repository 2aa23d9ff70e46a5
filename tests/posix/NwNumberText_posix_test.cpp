/*
 * Reads a list of number texts and writes a few doubles twice, first under the locale in force and
 * then under a thread locale with a decimal comma, and expects identical results. The comma locale
 * is compiled into a temporary folder, found through LOCPATH and confirmed before the second pass.
 * Where it cannot be compiled, the test is skipped.
 */
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NwTools.h"

namespace {

// One reading as the status code and the raw bits of the double, so the comparison has no
// tolerance and tells 0.0 from -0.0.
struct TReading {
  int32_t Code;
  uint64_t Bits;
  bool operator==(const TReading& Other) const { return Code == Other.Code && Bits == Other.Bits; }
};

std::vector<TReading> ReadAll(const std::vector<std::string>& Texts) {
  std::vector<TReading> out;
  for (const std::string& t : Texts) {
    double v = 0;
    int32_t code = -1;
    TextToDouble(t, v, code);
    uint64_t bits = 0;
    // After a failed conversion the bits stay 0, so whatever v then holds does not count.
    if (code == 0) std::memcpy(&bits, &v, sizeof bits);
    out.push_back({code, bits});
  }
  return out;
}

// The thread's C library locale switched to one with a decimal comma (compiled into a folder
// of the test's own, as the machine may have none installed): the number texts read and
// write as in the C locale.
TEST(NwNumberTextPosix, ConversionsIgnoreTheCLibrarysLocale) {
  char tmpl[] = "/tmp/nwnumber locale XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(tmpl));
  const std::string dir = tmpl;
  // A destructor restores the process-wide settings because a skip or a failed ASSERT returns
  // early.
  struct TCleanup {
    std::string Dir, LocPath;
    bool HadLocPath;
    char Separator;
    ~TCleanup() {
      HadLocPath ? ::setenv("LOCPATH", LocPath.c_str(), 1) : ::unsetenv("LOCPATH");
      DecimalSeparator = Separator;
      const std::string cmd = "rm -rf '" + Dir + "'";
      EXPECT_EQ(0, std::system(cmd.c_str()));
    }
  } cleanup{dir, ::getenv("LOCPATH") ? ::getenv("LOCPATH") : "", ::getenv("LOCPATH") != nullptr, DecimalSeparator};

  // The quotes are needed: the folder's name contains spaces.
  const std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    GTEST_SKIP() << "SKIPPED: localedef cannot build de_DE here, so no locale with a decimal comma";

  DecimalSeparator = ',';
  std::vector<std::string> texts = {"1,5", "-0,25", "1.5", "1.5,5", "7", " 12 ", "1E5", "-1e-400", "1E400",
                                    "12345678901234567890", "1.5E-5", "0,000001", "2147483647,2147483647"};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string t = (random() % 2 ? "-" : "") + std::to_string(random() % 2147483648u);
    t += random() % 2 ? '.' : ',';
    // About a quarter of the fractions start with up to 339 zeros, which reaches below the
    // smallest double.
    t += std::string(random() % 4 == 0 ? random() % 340 : 0, '0') + std::to_string(random() % 2147483648u);
    texts.push_back(t);
  }
  const std::vector<TReading> inC = ReadAll(texts);
  std::vector<std::string> written;
  for (double v : {1.5, -2.25, 0.0001, 1e-5, 1234567890123456.0, 0.3}) written.push_back(DoubleToText(v));

  ::setenv("LOCPATH", dir.c_str(), 1);
  // LOCPATH must be set before this call, which looks the locale up there.
  const locale_t comma = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(static_cast<locale_t>(0), comma);
  const locale_t before = ::uselocale(comma);
  EXPECT_STREQ(",", ::nl_langinfo(RADIXCHAR));
  const std::vector<TReading> inComma = ReadAll(texts);
  std::vector<std::string> writtenInComma;
  for (double v : {1.5, -2.25, 0.0001, 1e-5, 1234567890123456.0, 0.3}) writtenInComma.push_back(DoubleToText(v));
  ::uselocale(before);
  ::freelocale(comma);

  for (size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(inC[i] == inComma[i]) << texts[i];
  EXPECT_EQ(written, writtenInComma);
}

}  // namespace
