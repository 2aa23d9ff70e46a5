#include "SparseActionData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::wstring kIdentity = L"Norwend.VaultrixFiles|Norwend.VaultrixFiles_ge9mxrapy8r8c|";

TEST(SparseActionData, ParsesWhatThePackagesWrite) {
  const std::wstring Hostile = L"C:\\A; b $(x) 'c'\\";
  const std::wstring Cases[][6] = {
      // data, valid, scope, force, folder, package
      {L"machine|1|" + kIdentity + L"C:\\Program Files\\Vaultrix Files\\|C:\\Program Files\\Vaultrix Files\\VaultrixFiles.msix",
       L"1", L"machine", L"1", L"C:\\Program Files\\Vaultrix Files\\", L"C:\\Program Files\\Vaultrix Files\\VaultrixFiles.msix"},
      {L"user||" + kIdentity + Hostile + L"|" + Hostile + L"VaultrixFiles.msix", L"1", L"user", L"", Hostile,
       Hostile + L"VaultrixFiles.msix"},
      // At removal the file's path may be empty.
      {L"machine|0|" + kIdentity + L"D:\\Apps\\|", L"1", L"machine", L"", L"D:\\Apps\\", L""},
      // Any FORCE but "1" is no force.
      {L"user|yes|" + kIdentity + L"C:\\X\\|C:\\X\\p.msix", L"1", L"user", L"", L"C:\\X\\", L"C:\\X\\p.msix"},
      {L"", L"", L"", L"", L"", L""},
      {L"machine|1|" + kIdentity, L"", L"", L"", L"", L""},
      {L"machine|1|" + kIdentity + L"|C:\\p.msix", L"", L"", L"", L"", L""},
      {L"everyone|1|" + kIdentity + L"C:\\X\\|C:\\X\\p.msix", L"", L"", L"", L"", L""},
      {L"user|1|Norwend.VaultrixFiles|Other.Name_ge9mxrapy8r8c|C:\\X\\|C:\\X\\p.msix", L"", L"", L"", L"", L""},
      {L"user|1|Norwend.VaultrixFiles|Norwend.VaultrixFiles_GE9MXRAPY8R8C|C:\\X\\|C:\\X\\p.msix", L"", L"", L"", L"", L""},
      {L"user|1|No*wildcards|No*wildcards_ge9mxrapy8r8c|C:\\X\\|C:\\X\\p.msix", L"", L"", L"", L"", L""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C[0]);
    const auto Parsed = ParseSparseActionData(C[0]);
    ASSERT_EQ(Parsed.has_value(), C[1] == L"1");
    if (!Parsed) continue;
    EXPECT_EQ(Parsed->Scope, C[2] == L"machine" ? ESparseScope::Machine : ESparseScope::User);
    EXPECT_EQ(Parsed->Force, C[3] == L"1");
    EXPECT_EQ(Parsed->Name, L"Norwend.VaultrixFiles");
    EXPECT_EQ(Parsed->Family, L"Norwend.VaultrixFiles_ge9mxrapy8r8c");
    EXPECT_EQ(Parsed->Folder, C[4]);
    EXPECT_EQ(Parsed->Package, C[5]);
  }
}

TEST(SparseActionData, Windows11IsBuild22000AndLater) {
  const std::pair<const wchar_t*, bool> Cases[] = {
      {L"22000", true}, {L"22631", true}, {L"26100", true}, {L"21999", false}, {L"19045", false}, {L"7601", false},
      {L"", false},     {L"22000 ", false}, {L"x22000", false}, {L"9999999999", false}};
  for (const auto& [Build, Want] : Cases) EXPECT_EQ(IsWindows11Build(Build), Want) << Build;
}

// Each step the actions name is one the script handles, and the data reaches it only by name.
TEST(SparseActionData, ScriptHandlesEveryStepFromTheEnvironment) {
  const std::wstring Script(SparseScriptText());
  for (bool Register : {true, false})
    for (ESparseScope Scope : {ESparseScope::User, ESparseScope::Machine}) {
      const std::wstring Step = SparseStepName(Register, Scope);
      EXPECT_NE(Script.find(L"'" + Step + L"' {"), std::wstring::npos) << Step;
    }
  for (const wchar_t* Name : kSparseEnvironment) EXPECT_NE(Script.find(std::wstring(L"$env:") + Name), std::wstring::npos) << Name;
  EXPECT_EQ(Script.find(L'"'), std::wstring::npos);
}

}  // namespace
