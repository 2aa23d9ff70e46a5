// An ordered list of byte strings; duplicates allowed.
#pragma once

#include <string>
#include <vector>

// ASCII letters only: names of keys and values compare this way, whatever the code page.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool SameTextAscii(const std::string& a, const std::string& b);

class TStringList {
public:
  int Count() const { return static_cast<int>(Items_.size()); }
  bool Empty() const { return Items_.empty(); }
  int Add(const std::string& s);
  void Insert(int index, const std::string& s);
  void Delete(int index);
  void Clear() { Items_.clear(); }
  // First index of s, comparing ASCII letters without regard to case; -1 when absent.
  int IndexOf(const std::string& s) const;
  const std::string& operator[](int index) const { return Items_.at(static_cast<size_t>(index)); }
  std::string& operator[](int index) { return Items_.at(static_cast<size_t>(index)); }

  // Every string followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, lone CR or lone LF; a last line without line end counts.
  void SetText(const std::string& text);

  std::vector<std::string>::const_iterator begin() const { return Items_.begin(); }
  std::vector<std::string>::const_iterator end() const { return Items_.end(); }

private:
  std::vector<std::string> Items_;
};
