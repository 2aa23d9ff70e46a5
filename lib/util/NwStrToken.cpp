#include "NwStrToken.h"

TNwStringTokenizer::TNwStringTokenizer(const std::string& SourceText, const std::string& Delimiters)
    : TNwStringTokenizer(SourceText, Delimiters, false) {}

// The text ends at its first zero byte; keeping only that part lets the length test on
// entry and the scan agree on where the text ends.
TNwStringTokenizer::TNwStringTokenizer(const std::string& SourceText, const std::string& Delimiters,
                                       bool ReturnDelimiters)
    : SourceText_(SourceText.substr(0, SourceText.find('\0'))),
      ReturnDelimiters_(ReturnDelimiters),
      Delimiters_(Delimiters) {}

char TNwStringTokenizer::CharAt(int32_t Position) const {
  return static_cast<size_t>(Position) <= SourceText_.size() ? SourceText_[static_cast<size_t>(Position) - 1] : '\0';
}

// The terminating zero is never a delimiter, even in a set that holds one: the cursor
// must not step past the end of the text.
bool TNwStringTokenizer::IsDelimiter(char c) const {
  return c != '\0' && Delimiters_.find(c) != std::string::npos;
}

bool TNwStringTokenizer::NextToken(std::string& token) {
  if (static_cast<int64_t>(SourceText_.size()) < Position_) return false;
  for (;;) {
    const char c = CharAt(Position_);
    if (IsDelimiter(c)) {
      if (AwaitingToken_ && !SkipEmpty_) {
        // The empty token before a leading or repeated delimiter; the cursor stays on it.
        token.clear();
        AwaitingToken_ = false;
        return true;
      }
      if (!AwaitingToken_ && ReturnDelimiters_) {
        token.assign(1, c);
        AwaitingToken_ = true;
        ++Position_;
        return true;
      }
      ++Position_;
    }
    int32_t end = Position_;
    while (CharAt(end) != '\0' && !IsDelimiter(CharAt(end))) ++end;
    token.assign(SourceText_, static_cast<size_t>(Position_) - 1, static_cast<size_t>(end - Position_));
    AwaitingToken_ = false;
    if (end == Position_ && CharAt(end) == '\0') return false;
    if (!token.empty() || !SkipEmpty_) {
      Position_ = end;
      return true;
    }
    // An empty token between two delimiters, skipped: step past the second one.
    AwaitingToken_ = true;
    ++Position_;
  }
}

void TNwStringTokenizer::SplitInto(TStringList& list) {
  list.Clear();
  std::string token;
  while (NextToken(token)) list.Add(token);
}
