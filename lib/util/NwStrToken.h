// Cuts a byte string into tokens at single-character delimiters.
#pragma once

#include <cstdint>
#include <string>

#include "RtlStrings.h"

class TNwStringTokenizer {
public:
  TNwStringTokenizer(const std::string& SourceText, const std::string& Delimiters);
  TNwStringTokenizer(const std::string& SourceText, const std::string& Delimiters, bool ReturnDelimiters);

  bool SkipEmpty() const { return SkipEmpty_; }
  void SetSkipEmpty(bool value) { SkipEmpty_ = value; }

  // The next token; false when the text is exhausted.
  bool NextToken(std::string& token);
  // Clears the list, then appends every remaining token.
  void SplitInto(TStringList& list);

private:
  // The character at a 1-based position; the terminating zero past the end.
  char CharAt(int32_t Position) const;
  bool IsDelimiter(char c) const;

  int32_t Position_ = 1;
  std::string SourceText_;
  bool ReturnDelimiters_ = false;
  std::string Delimiters_;
  bool AwaitingToken_ = true;
  bool SkipEmpty_ = false;
};
