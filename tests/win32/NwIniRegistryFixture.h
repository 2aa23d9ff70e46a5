// The registry fixture of the store's tests under Wine: a base key per test and raw access to it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NwIni.h"
#include "RtlStrings.h"
#include "WinHandles.h"

// Each test gets a base key of its own below HKCU\Software\VxShellTests, named by the
// fixture's prefix and removed by TearDown; helpers read and write it as another program would.
class TNwIniRegistryFixture : public ::testing::Test {
protected:
  explicit TNwIniRegistryFixture(const char* Prefix) : Prefix_(Prefix) {}

  void SetUp() override {
    static int counter = 0;
    Base = "Software\\VxShellTests\\" + Prefix_ + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(++counter);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, Base.c_str());
    Ini.SetUseRegistry(true);
    Ini.SetPath("\\" + Base);
    ASSERT_EQ("\\" + Base, Ini.Path());
  }
  void TearDown() override {
    Ini.SetUseRegistry(false);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, Base.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, Base.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VxShellTests");  // fails while others use it
  }

  // Registry paths below the base key, "" for the base key itself.
  std::string Full(const std::string& Rel) const { return Rel.empty() ? Base : Base + "\\" + Rel; }
  bool Exists(const std::string& Rel) const {
    TRegKey k;
    return ::RegOpenKeyExA(HKEY_CURRENT_USER, Full(Rel).c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
  }
  void MakeKey(const std::string& Rel) {
    TRegKey k;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, Full(Rel).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, k.put(), nullptr));
  }
  void SetRaw(const std::string& Rel, const std::string& Name, DWORD Type, const std::string& Data) {
    TRegKey k;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, Full(Rel).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, k.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(k.get(), Name.c_str(), 0, Type,
                                              reinterpret_cast<const BYTE*>(Data.data()),
                                              static_cast<DWORD>(Data.size())));
  }
  void SetDword(const std::string& Rel, const std::string& Name, DWORD Value) {
    SetRaw(Rel, Name, REG_DWORD, std::string(reinterpret_cast<const char*>(&Value), 4));
  }
  bool ValueExists(const std::string& Rel, const std::string& Name) const {
    return ::RegGetValueA(HKEY_CURRENT_USER, Full(Rel).c_str(), Name.c_str(), RRF_RT_ANY, nullptr, nullptr,
                          nullptr) == ERROR_SUCCESS;
  }
  bool GetRaw(const std::string& Rel, const std::string& Name, DWORD& Type, std::string& Data) const {
    DWORD size = 0;
    if (::RegGetValueA(HKEY_CURRENT_USER, Full(Rel).c_str(), Name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &Type,
                       nullptr, &size) != ERROR_SUCCESS)
      return false;
    Data.assign(size, '\0');
    if (::RegGetValueA(HKEY_CURRENT_USER, Full(Rel).c_str(), Name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &Type,
                       Data.empty() ? nullptr : &Data[0], &size) != ERROR_SUCCESS)
      return false;
    Data.resize(size);
    return true;
  }
  int32_t ReadInt(const std::string& Key, const std::string& Name, bool* Ok = nullptr) {
    int32_t v = 0;
    const bool ok = Ini.ReadInteger(Key, Name, -1, v);
    if (Ok) *Ok = ok;
    return v;
  }
  static std::vector<std::string> Sorted(const TStringList& List) {
    std::vector<std::string> v(List.begin(), List.end());
    std::sort(v.begin(), v.end());
    return v;
  }

  std::string Base;
  TNwIniFile Ini;

private:
  std::string Prefix_;
};
