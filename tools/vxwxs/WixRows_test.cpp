#include "WixRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "VxIdentity.h"

namespace {

std::string Hex(const std::array<uint8_t, 20>& Bytes) {
  std::string Out;
  char Two[3];
  for (uint8_t b : Bytes) {
    std::snprintf(Two, sizeof Two, "%02x", b);
    Out += Two;
  }
  return Out;
}

// The padding crosses into a second block at 56 bytes and more.
TEST(WixRows, Sha1KnownDigests) {
  const struct {
    std::string In, Digest;
  } Cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : Cases) EXPECT_EQ(Hex(Sha1(c.In)), c.Digest) << c.In.size() << " bytes";
}

TEST(WixRows, ProductCodeIsTheNameBasedGuidOfTheVersion) {
  // The DNS namespace's GUID for "python.org", as RFC 4122 version 5 gives it.
  EXPECT_EQ(NameGuid("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", "python.org"), "{886313E1-3B8A-5372-9B90-0C9AEE199E5D}");
  EXPECT_NE(NameGuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "1.0.0"), NameGuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "1.0.1"));
  for (const char* Bad : {"", "6ba7b810", "{6ba7b810-9dad-11d1-80b4-00c04fd430cx}", "6ba7b810-9dad-11d1-80b4-00c04fd430c8a"})
    EXPECT_THROW(NameGuid(Bad, "1.0.0"), std::runtime_error) << Bad;
}

TEST(WixRows, TextIsWrittenLiterally) {
  const struct {
    const char *In, *Formatted, *Xml;
  } Cases[] = {
      {"[INSTALLFOLDER]", "[\\[]INSTALLFOLDER[\\]]", "[\\[]INSTALLFOLDER[\\]]"},
      {"\"a\" & <b> 'c'", "\"a\" & <b> 'c'", "&quot;a&quot; &amp; &lt;b&gt; &apos;c&apos;"},
      {VX_HANDLER_CLSID_TEXT, VX_HANDLER_CLSID_TEXT, VX_HANDLER_CLSID_TEXT},
  };
  for (const auto& c : Cases) {
    EXPECT_EQ(EscapeFormatted(c.In), c.Formatted);
    EXPECT_EQ(EscapeXml(EscapeFormatted(c.In)), c.Xml);
  }
}

TEST(WixRows, PlaceholdersNameTheFilesOfTheirView) {
  const std::string Rows64 = WixRows(TWixRowSet::Class64, {"HKLM", false});
  const std::string Rows32 = WixRows(TWixRowSet::Class32, {"HKLM", false});
  const std::string Shared = WixRows(TWixRowSet::Shared, {"HKCU", true});
  EXPECT_NE(Rows64.find("Value=\"[#VxShell64.dll]\""), std::string::npos) << Rows64;
  EXPECT_NE(Rows32.find("Value=\"[#VxShell.dll]\""), std::string::npos) << Rows32;
  EXPECT_EQ(Rows32.find("VxShell64.dll"), std::string::npos) << Rows32;
  EXPECT_NE(Shared.find("Value=\"&quot;[INSTALLFOLDER]VxFiles.exe&quot;,0\""), std::string::npos) << Shared;
  EXPECT_EQ(Shared.find("[#"), std::string::npos) << Shared;
  EXPECT_EQ(Shared.find("Root=\"HKLM\""), std::string::npos) << Shared;
  // One key path per component.
  size_t KeyPaths = 0;
  for (size_t At = Shared.find("KeyPath="); At != std::string::npos; At = Shared.find("KeyPath=", At + 1)) ++KeyPaths;
  EXPECT_EQ(KeyPaths, 1u);
  EXPECT_THROW(WixRows(TWixRowSet::Shared, {"HKCR", false}), std::runtime_error);
}

}  // namespace
