// Registry mode of the settings store against data it did not write: strings without their
// terminator, values of megabytes, types the reads do not take, and keys and values that
// another writer changes or deletes while the store reads them. The store must answer with
// the caller's default or with exactly what is stored, and never crash or hang.
#include "NwIni.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RtlStrings.h"
#include "NwIniRegistryFixture.h"
#include "WinHandles.h"

namespace {

class NwIniHostileTest : public TNwIniRegistryFixture {
protected:
  NwIniHostileTest() : TNwIniRegistryFixture("hostile") {}
};

std::string Dword(DWORD Value) { return std::string(reinterpret_cast<const char*>(&Value), 4); }

std::string HexText(const std::string& Data) {
  static const char Digits[] = "0123456789ABCDEF";
  char Size[16];
  std::snprintf(Size, sizeof Size, "%X", static_cast<unsigned>(Data.size()));
  std::string Text = "4B5A " + std::string(Size) + " ";
  Text.reserve(Text.size() + Data.size() * 3);
  for (unsigned char c : Data) {
    Text += Digits[c >> 4];
    Text += Digits[c & 15];
    Text += ' ';
  }
  return Text;
}

TEST_F(NwIniHostileTest, ForeignDataReadsAsStoredOrAsTheDefault) {
  const std::string Megs(4u << 20, 'x');
  std::string ManyItems;
  for (int i = 0; i < 200000; ++i) ManyItems += std::string("item\0", 5);
  std::string ManyLines;
  for (int i = 0; i < 200000; ++i) ManyLines += "item\r\n";
  std::string Bytes(3u << 20, '\0');
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<char>(i * 7);
  struct Case {
    const char* Name;
    DWORD Type;
    std::string Data;
    bool StringOk;
    std::string String;  // what ReadString gives ("dflt" when false)
    bool IntegerOk;
    int32_t Integer;  // what ReadInteger gives (-1 when false)
  };
  const Case Cases[] = {
      {"sz without its NUL", REG_SZ, "abc", true, "abc", false, -1},
      {"sz of 4 MiB without its NUL", REG_SZ, Megs, true, Megs, false, -1},
      {"sz of 4 MiB with a NUL after 3 bytes", REG_SZ, "abc" + std::string(1, '\0') + Megs, true, "abc", false, -1},
      {"expand sz of 4 MiB without its NUL", REG_EXPAND_SZ, Megs, true, Megs, false, -1},
      {"multi sz of 200,000 items without the list end", REG_MULTI_SZ, ManyItems, true, ManyLines, false, -1},
      {"multi sz of 4 MiB without any NUL", REG_MULTI_SZ, Megs, true, Megs + "\r\n", false, -1},
      {"binary of 3 MiB", REG_BINARY, Bytes, true, HexText(Bytes), false, -1},
      {"dword of 2 bytes", REG_DWORD, std::string("\x05\x00", 2), false, "dflt", false, -1},
      {"dword of 8 bytes", REG_DWORD, Dword(5) + Dword(6), false, "dflt", false, -1},
      {"dword of 1 MiB", REG_DWORD, std::string(1u << 20, '\x01'), false, "dflt", false, -1},
      {"dword of no bytes", REG_DWORD, std::string(), false, "dflt", false, -1},
      {"big-endian dword", REG_DWORD_BIG_ENDIAN, Dword(5), false, "dflt", false, -1},
      {"qword", REG_QWORD, Dword(5) + Dword(0), false, "dflt", false, -1},
      {"none of 4 bytes", REG_NONE, Dword(5), false, "dflt", false, -1},
      {"link", REG_LINK, std::string("\\\0R\0", 4), false, "dflt", false, -1},
      {"resource list", REG_RESOURCE_LIST, std::string(16, '\0'), false, "dflt", false, -1},
      {"type no one defined", 0x7E57, Dword(5), false, "dflt", false, -1},
      {"digits as sz", REG_SZ, std::string("5\0", 2), true, "5", false, -1},
      {"four bytes as binary", REG_BINARY, Dword(5), true, "4B5A 4 05 00 00 00 ", false, -1},
      {"a real dword", REG_DWORD, Dword(0xFFFFFFFE), true, "-2", true, -2},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    SetRaw("Options", "V", c.Type, c.Data);
    std::string s = "junk";
    EXPECT_EQ(c.StringOk, Ini.ReadString("\\Options", "V", "dflt", s));
    EXPECT_EQ(c.String.size(), s.size());
    EXPECT_TRUE(c.String == s) << "starts " << s.substr(0, 40);
    int32_t n = 7;
    EXPECT_EQ(c.IntegerOk, Ini.ReadInteger("\\Options", "V", -1, n));
    EXPECT_EQ(c.Integer, n);
    EXPECT_EQ("\\", Ini.CurrentKey());
  }
}

TEST_F(NwIniHostileTest, TheOpenKeyDeletedByAnotherWriterGivesDefaults) {
  SetRaw("", "N", REG_DWORD, Dword(3));
  SetRaw("", "S", REG_SZ, std::string("text\0", 5));
  SetRaw("Sub", "X", REG_SZ, std::string("x\0", 2));
  int32_t n = 0;
  ASSERT_TRUE(Ini.ReadInteger("\\", "N", -1, n));
  ASSERT_EQ(3, n);
  // The store keeps the base key open; another program removes it under it.
  ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteTreeA(HKEY_CURRENT_USER, Base.c_str()));  // the key itself too

  EXPECT_FALSE(Ini.ReadInteger("\\", "N", -1, n));
  EXPECT_EQ(-1, n);
  std::string s;
  EXPECT_FALSE(Ini.ReadString("\\", "S", "dflt", s));
  EXPECT_EQ("dflt", s);
  EXPECT_FALSE(Ini.ReadString("\\Sub", "X", "dflt", s));
  EXPECT_EQ("dflt", s);
  EXPECT_EQ(ivtUnknown, Ini.ValueTypeOf("\\", "N"));
  TStringList Names;
  Ini.EnumValues("\\", Names);
  EXPECT_EQ(0, Names.Count());
  // Whatever a write reports, it must be true to it: a reported write reads back.
  if (Ini.WriteInteger("\\", "N", 9)) {
    EXPECT_TRUE(Ini.ReadInteger("\\", "N", -1, n));
    EXPECT_EQ(9, n);
  }
  Ini.ClearKey("\\");
  Ini.Delete("\\", "");
}

// Runs Other on a thread of its own while Work runs here, both for about Ms milliseconds.
template <typename TOther, typename TWork>
void WhileAnotherWriter(int Ms, TOther Other, TWork Work) {
  std::atomic<bool> Stop{false};
  std::thread Writer([&] {
    while (!Stop) Other();
  });
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  int Rounds = 0;
  while (std::chrono::steady_clock::now() < End || Rounds < 20) {
    Work();
    ++Rounds;
  }
  Stop = true;
  Writer.join();
}

TEST_F(NwIniHostileTest, KeysDeletedWhileEnumeratedListOnlyRealNames) {
  const std::string Parent = Full("Busy");
  std::set<std::string> Known;
  for (int i = 0; i < 40; ++i) Known.insert("key" + std::to_string(i));
  for (int i = 0; i < 40; ++i) Known.insert("val" + std::to_string(i));
  auto Writer = [&] {
    // The other program fills the key and deletes it again, subkeys and values alike.
    TRegKey k;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, Parent.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(),
                          nullptr) != ERROR_SUCCESS)
      return;
    for (int i = 0; i < 40; ++i) {
      TRegKey c;
      ::RegCreateKeyExA(k.get(), ("key" + std::to_string(i)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        c.put(), nullptr);
      const DWORD v = static_cast<DWORD>(i);
      ::RegSetValueExA(k.get(), ("val" + std::to_string(i)).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                       4);
    }
    k.reset();
    ::RegDeleteTreeA(HKEY_CURRENT_USER, Parent.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, Parent.c_str());
  };
  size_t Listed = 0, Strange = 0;
  WhileAnotherWriter(1500, Writer, [&] {
    TStringList Keys, Values;
    Ini.EnumSubKeys("\\Busy", Keys);
    Ini.EnumValues("\\Busy", Values);
    for (const TStringList* List : {&Keys, &Values})
      for (const std::string& Name : *List) {
        ++Listed;
        if (!Known.count(Name)) ++Strange;
      }
    int32_t n = 0;
    if (Ini.ReadInteger("\\Busy", "val7", -1, n)) EXPECT_EQ(7, n);
    else EXPECT_EQ(-1, n);
    Ini.ClearKey("\\Busy");
    EXPECT_EQ("\\", Ini.CurrentKey());
  });
  EXPECT_EQ(0u, Strange) << "of " << Listed << " names listed";
  // Deleting a tree that another writer keeps filling ends, whatever it reports.
  WhileAnotherWriter(500, Writer, [&] { Ini.Delete("\\Busy", ""); });
}

TEST_F(NwIniHostileTest, AValueResizedBetweenSizeAndReadIsExactOrTheDefault) {
  const std::string Small = "short";
  const std::string Large((1u << 20) + 3, 'L');
  std::atomic<int> Flip{0};
  auto Writer = [&] {
    TRegKey k;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, Full("Options").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          k.put(), nullptr) != ERROR_SUCCESS)
      return;
    const std::string& Data = (++Flip % 2) ? Small : Large;
    // Stored without a terminator, and in turn as a string and as bytes.
    ::RegSetValueExA(k.get(), "S", 0, (Flip % 3) ? REG_SZ : REG_BINARY, reinterpret_cast<const BYTE*>(Data.data()),
                     static_cast<DWORD>(Data.size()));
  };
  const std::string SmallHex = HexText(Small), LargeHex = HexText(Large);
  size_t Wrong = 0, Reads = 0, Stored = 0;
  WhileAnotherWriter(1500, Writer, [&] {
    std::string s;
    const bool Ok = Ini.ReadString("\\Options", "S", "dflt", s);
    ++Reads;
    Stored += Ok;
    const bool Exact = Ok ? (s == Small || s == Large || s == SmallHex || s == LargeHex) : s == "dflt";
    if (!Exact && ++Wrong <= 3) ADD_FAILURE() << "read " << s.size() << " bytes: " << s.substr(0, 40);
  });
  EXPECT_EQ(0u, Wrong) << "of " << Reads << " reads";
  EXPECT_GT(Stored, 0u) << "no read saw a stored value";
}

}  // namespace
