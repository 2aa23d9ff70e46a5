/*
 * Tests how TNwStringTokenizer cuts a text at a set of delimiter characters, with delimiters
 * optionally returned as tokens and empty tokens optionally skipped. The Tokens helper drains a
 * fresh tokenizer into a vector, which lets a table compare the option combinations. Other tests
 * call NextToken and SplitInto directly, because they depend on the position the tokenizer keeps
 * between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NwStrToken.h"

namespace {

using TTokens = std::vector<std::string>;

TTokens Tokens(const std::string& text, const std::string& delimiters, bool returnDelimiters, bool skipEmpty) {
  TNwStringTokenizer tokenizer(text, delimiters, returnDelimiters);
  tokenizer.SetSkipEmpty(skipEmpty);
  TTokens out;
  std::string token;
  // The cap turns a cursor that stops moving into a failure instead of a hang.
  while (out.size() < 64 && tokenizer.NextToken(token)) out.push_back(token);
  return out;
}

struct TTokenRow {
  std::string Text;
  // The order matches the row initialisers and the four comparisons: no option, delimiters
  // returned, empty tokens skipped, both.
  TTokens Plain, ReturnDelimiters, SkipEmpty, Both;
};

// The comma table of the four option combinations.
TEST(NwStringTokenizer, CommaTableForAllOptionCombinations) {
  // A delimiter ends a token, so "a," holds one token and ",," two empty ones; nothing follows a
  // final delimiter. With both options a skipped empty token takes its delimiter along: "a,,b"
  // gives "a", ",", "b", and ",a" only "a".
  const TTokenRow rows[] = {
      {"", {}, {}, {}, {}},
      {"a,b", {"a", "b"}, {"a", ",", "b"}, {"a", "b"}, {"a", ",", "b"}},
      {"a,,b", {"a", "", "b"}, {"a", ",", "", ",", "b"}, {"a", "b"}, {"a", ",", "b"}},
      {",a", {"", "a"}, {"", ",", "a"}, {"a"}, {"a"}},
      {"a,", {"a"}, {"a", ","}, {"a"}, {"a", ","}},
      {"a,,", {"a", ""}, {"a", ",", "", ","}, {"a"}, {"a", ","}},
      {",", {""}, {"", ","}, {}, {}},
      {",,", {"", ""}, {"", ",", "", ","}, {}, {}},
  };
  for (const TTokenRow& r : rows) {
    SCOPED_TRACE("text \"" + r.Text + "\"");
    EXPECT_EQ(r.Plain, Tokens(r.Text, ",", false, false));
    EXPECT_EQ(r.ReturnDelimiters, Tokens(r.Text, ",", true, false));
    EXPECT_EQ(r.SkipEmpty, Tokens(r.Text, ",", false, true));
    EXPECT_EQ(r.Both, Tokens(r.Text, ",", true, true));
  }
}

TEST(NwStringTokenizer, AnyCharacterOfTheSetDelimitsAndBlanksStay) {
  EXPECT_EQ((TTokens{"one", " two"}), Tokens("one; two", ",;", false, false));
  EXPECT_EQ((TTokens{"a", "b", "c"}), Tokens("a,b;c", ",;", false, false));
  EXPECT_EQ((TTokens{"a b"}), Tokens("a b", ",", false, false));
  // With an empty set nothing delimits, and the whole text is one token.
  EXPECT_EQ((TTokens{"abc"}), Tokens("abc", "", false, false));
}

TEST(NwStringTokenizer, TextEndsAtItsFirstZeroByte) {
  // The length of 7 keeps the part behind the zero byte in the string, so the test can show that
  // it is ignored.
  const std::string text("a,b\0c,d", 7);
  EXPECT_EQ((TTokens{"a", "b"}), Tokens(text, ",", false, false));
  EXPECT_EQ((TTokens{"a", ",", "b"}), Tokens(text, ",", true, true));
  EXPECT_EQ(TTokens{}, Tokens(std::string("\0a", 2), ",", false, false));
  // Even a delimiter set holding a zero byte does not move the cursor past the end.
  const std::string withZero(",\0", 2);
  EXPECT_EQ((TTokens{"a"}), Tokens("a,,", withZero, false, true));
  EXPECT_EQ((TTokens{"a", ","}), Tokens("a,,", withZero, true, true));
  EXPECT_EQ((TTokens{"a", "", "b"}), Tokens(std::string("a,,b\0,x", 7), withZero, false, false));
}

TEST(NwStringTokenizer, ExhaustedTokenizerKeepsReturningFalse) {
  TNwStringTokenizer tokenizer("a,", ",");
  std::string token;
  ASSERT_TRUE(tokenizer.NextToken(token));
  EXPECT_FALSE(tokenizer.NextToken(token));
  EXPECT_FALSE(tokenizer.NextToken(token));
}

TEST(NwStringTokenizer, SplitIntoDrainsFromTheCurrentPosition) {
  TNwStringTokenizer tokenizer("x,y,z", ",");
  std::string token;
  ASSERT_TRUE(tokenizer.NextToken(token));
  // The stale line shows that SplitInto replaces the list's content. It starts behind "x", which
  // NextToken already took, and a second call leaves the list empty.
  TStringList list;
  list.Add("stale");
  tokenizer.SplitInto(list);
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ("y", list[0]);
  EXPECT_EQ("z", list[1]);
  tokenizer.SplitInto(list);
  EXPECT_EQ(0, list.Count());
}

TEST(NwStringTokenizer, SkipEmptyTakesEffectAtTheNextCall) {
  TNwStringTokenizer tokenizer("a,,b,,c", ",");
  std::string token;
  TTokens out;
  while (tokenizer.NextToken(token)) {
    out.push_back(token);
    // The first empty token has been returned by now; only the one between "b" and "c" is dropped.
    if (token == "b") tokenizer.SetSkipEmpty(true);
  }
  EXPECT_EQ((TTokens{"a", "", "b", "c"}), out);
}

}  // namespace
