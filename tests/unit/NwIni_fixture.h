// Small helpers shared by the settings-store tests: a scratch folder, whole-file access,
// typed setters for tree entries and a one-line-per-entry dump of a tree.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "NwIni.h"
#include "NwStrUtils.h"
#include "NwTools.h"

namespace nwini_test {

namespace fs = std::filesystem;

class TScratchDir {
public:
  TScratchDir() {
    std::random_device rd;
    Path_ = fs::temp_directory_path() / ("nwini-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(Path_);
  }
  ~TScratchDir() {
    std::error_code ec;
    fs::remove_all(Path_, ec);
  }
  std::string File(const std::string& name) const { return (Path_ / name).string(); }
  const fs::path& Path() const { return Path_; }
  // Names of the files in the folder, sorted.
  std::string Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + ";";
    return out;
  }

private:
  fs::path Path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Typed writes through the store's own operations.
inline void SetBool(TNwIniFile& ini, const std::string& key, const std::string& name, bool v) {
  ASSERT_TRUE(ini.WriteBool(key, name, v));
}
inline void SetFloat(TNwIniFile& ini, const std::string& key, const std::string& name, double v) {
  ASSERT_TRUE(ini.WriteFloat(key, name, v));
}
inline void SetLines(TNwIniFile& ini, const std::string& key, const std::string& name,
                     std::initializer_list<const char*> items) {
  TStringList list;
  for (const char* item : items) list.Add(item);
  ASSERT_TRUE(ini.WriteMultiString(key, name, list));
}
inline void SetBinary(TNwIniFile& ini, const std::string& key, const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(ini.WriteBinary(key, name, bytes.data(), static_cast<int32_t>(bytes.size())));
}

// "path|name|type|value" for every entry, depth first in list order; keys end in "/".
inline void DumpInto(TNwIniFile& ini, TNwIniEntry* e, const std::string& path, std::string& out) {
  for (int i = 0; i < e->ChildCount(); ++i) {
    auto* c = e->Child(i);
    std::string value;
    if (c->ValueType() != ivtUnknown) {
      switch (c->ValueType()) {
        case ivtBoolean: value = c->BoolValue() ? "true" : "false"; break;
        case ivtInteger: value = std::to_string(c->IntValue()); break;
        case ivtString: value = c->StrText(); break;
        case ivtMultiString: value = c->Lines() ? "[" + c->Lines()->Text() + "]" : "[null]"; break;
        case ivtBinary: value = DataToHexText(c->BinData(), c->BinSize()); break;
        case ivtFloat: value = DoubleToText(c->FloatValue()); break;
        default: value = "?"; break;
      }
    }
    out += path + "|" + c->Name() + (c->IsKey() ? "/" : "") + "|" + std::to_string(c->ValueType()) + "|" + value + "\n";
    if (c->IsKey()) DumpInto(ini, c, path + "/" + c->Name(), out);
  }
}

inline std::string Dump(TNwIniFile& ini) {
  std::string out;
  DumpInto(ini, ini.Root(), "", out);
  return out;
}

// Text or binary settings loaded from bytes, through the same reader as Load.
inline void LoadBytes(TNwIniFile& ini, const std::string& bytes) {
  TMemoryStream s(bytes);
  ini.LoadFromStream(s);
}
inline std::string SaveBytes(TNwIniFile& ini) {
  TMemoryStream s;
  ini.SaveToStream(s);
  return s.Data();
}

// The store of the file-format examples: Version=3 in the root; Options with Count,
// Enabled, Ratio, Key, Files; Options\Mail with Subject.
inline void BuildExample(TNwIniFile& ini) {
  ini.WriteInteger("\\", "Version", 3);
  ini.WriteInteger("\\Options", "Count", 5);
  SetBool(ini, "\\Options", "Enabled", true);
  SetFloat(ini, "\\Options", "Ratio", 0.75);
  SetBinary(ini, "\\Options", "Key", std::string("\x0A\xFF", 2));
  SetLines(ini, "\\Options", "Files", {"a", "b"});
  ini.WriteString("\\Options\\Mail", "Subject", "x=y");
}

}  // namespace nwini_test
