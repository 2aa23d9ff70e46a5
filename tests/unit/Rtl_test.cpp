#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "RtlClasses.h"
#include "RtlExcept.h"
#include "RtlFinally.h"
#include "RtlStreams.h"
#include "RtlStrings.h"

namespace {

namespace fs = std::filesystem;

template <typename E>
void ExpectMessage(const std::function<void()>& op, const std::string& message) {
  try {
    op();
    ADD_FAILURE() << "nothing raised, expected \"" << message << '"';
  } catch (const E& e) {
    EXPECT_EQ(message, e.Message());
  }
}

TEST(RtlExcept, FormatFillsTheArgumentsOfAnyLength) {
  EXPECT_EQ("Cannot assign a A to a B", Format(SAssignError, "A", "B"));
  EXPECT_EQ("List index [-7] out of bounds...", Format(SListIndexError, -7));
  const std::string longName(5000, 'x');
  EXPECT_EQ("Cannot open file " + longName, EFOpenError(longName).Message());
  EXPECT_EQ("", Format("%s", ""));
}

struct TFinallyCase {
  const char* Name;
  bool Dismiss, Run, ScopeThrows, ActionThrows;
  int Runs;          // how often the action ran
  const char* Seen;  // the error the caller saw, "" for none
};

constexpr TFinallyCase kFinallyCases[] = {
    {"the scope ends", false, false, false, false, 1, ""},
    {"dismissed", true, false, false, false, 0, ""},
    {"dismissed, then the scope fails", true, false, true, false, 0, "scope"},
    {"the scope fails", false, false, true, false, 1, "scope"},
    {"the scope and the action fail", false, false, true, true, 1, "scope"},
    {"the action fails at the scope's end", false, false, false, true, 1, ""},
    {"run", false, true, false, false, 1, ""},
    {"run, then the scope fails", false, true, true, false, 1, "scope"},
    {"run fails", false, true, false, true, 1, "action"},
    {"dismissed, then run", true, true, false, false, 0, ""},
};

TEST(RtlFinally, RunsOnceUnlessDismissedAndTheFirstErrorWins) {
  static_assert(std::is_nothrow_destructible<TFinally<void (*)()>>::value, "a guard never throws from its destructor");
  for (const TFinallyCase& c : kFinallyCases) {
    SCOPED_TRACE(c.Name);
    int runs = 0;
    std::string seen;
    try {
      TFinally guard([&] {
        ++runs;
        if (c.ActionThrows) throw std::runtime_error("action");
      });
      if (c.Dismiss) guard.Dismiss();
      if (c.Run) {
        try {
          guard.Run();
        } catch (...) {
          EXPECT_EQ(runs, c.Runs);
          throw;
        }
        EXPECT_EQ(runs, c.Runs) << "Run runs the action at once";
      }
      if (c.ScopeThrows) throw std::runtime_error("scope");
    } catch (const std::runtime_error& e) {
      seen = e.what();
    }
    EXPECT_EQ(runs, c.Runs);
    EXPECT_EQ(seen, c.Seen);
  }
}

TEST(RtlMemoryStream, ExactReadsAndWritesRaiseOnShortTransfers) {
  TMemoryStream s(std::string("abc"));
  char buf[8] = {};
  s.ReadBuffer(buf, 2);
  EXPECT_EQ(std::string("ab"), std::string(buf, 2));
  ExpectMessage<EReadError>([&] { s.ReadBuffer(buf, 2); }, "Stream read error");
  ExpectMessage<EReadError>([&] { s.ReadBuffer(buf, -1); }, "Stream read error");
  ExpectMessage<EWriteError>([&] { s.WriteBuffer(buf, -1); }, "Stream write error");
  EXPECT_NO_THROW(s.ReadBuffer(buf, 0));
  EXPECT_NO_THROW(s.WriteBuffer(buf, 0));
}

TEST(RtlMemoryStream, SeekAndWriteBeyondTheEndFillWithZeros) {
  TMemoryStream s;
  EXPECT_EQ(4, s.Seek(4, TSeekOrigin::soBeginning));
  s.WriteBuffer("xy", 2);
  EXPECT_EQ(std::string("\0\0\0\0xy", 6), s.Data());
  EXPECT_EQ(6, s.Size());
  EXPECT_EQ(0, s.Remaining());
  EXPECT_EQ(-1, s.Seek(-7, TSeekOrigin::soEnd));
  EXPECT_EQ(6, s.Position());  // a failed move leaves the position
  EXPECT_EQ(3, s.Seek(-3, TSeekOrigin::soCurrent));
  EXPECT_EQ(3, s.Remaining());
  char buf[8];
  EXPECT_EQ(3, s.Read(buf, 8));
  EXPECT_EQ(0, s.Read(buf, 8));
  if (sizeof(size_t) < sizeof(int64_t)) {
    // A 32-bit position cannot hold this; wrapping would make the next write land at 0.
    EXPECT_EQ(-1, s.Seek(INT64_C(1) << 32, TSeekOrigin::soBeginning));
    EXPECT_EQ(6, s.Position());
  }
}

// A private folder below the system's temporary folder, removed afterwards.
class RtlFileStream : public ::testing::Test {
protected:
  fs::path Dir;
  void SetUp() override {
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    Dir = fs::temp_directory_path() / ("vx_rtl_" + std::to_string(stamp) + "_" + std::to_string(serial++));
    ASSERT_TRUE(fs::create_directories(Dir));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  std::string PathOf(const std::string& name) const { return (Dir / name).string(); }
};

TEST_F(RtlFileStream, CreateWriteReopenRead) {
  const std::string name = PathOf("data.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("hello", 5);
    EXPECT_EQ(name, f.FileName());
    EXPECT_TRUE(f.FlushBuffers());
  }
  {
    TFileStream f(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(5, f.Size());
    char buf[5];
    f.ReadBuffer(buf, 5);
    EXPECT_EQ("hello", std::string(buf, 5));
    ExpectMessage<EReadError>([&] { f.ReadBuffer(buf, 1); }, "Stream read error");
    EXPECT_EQ(1, f.Seek(-4, TSeekOrigin::soEnd));
    f.ReadBuffer(buf, 4);
    EXPECT_EQ("ello", std::string(buf, 4));
  }
  {
    TFileStream f(name, fmCreate);  // empties the existing file
  }
  EXPECT_EQ("", ReadWholeFile(name));
}

// A file rewritten in place over its old contents ends where the new ones end.
TEST_F(RtlFileStream, TruncateEndsTheFileAtThePosition) {
  const std::string name = PathOf("cut.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("old contents", 12);
  }
  {
    TFileStream f(name, fmOpenReadWrite | fmShareExclusive);
    f.WriteBuffer("new", 3);
    EXPECT_TRUE(f.Truncate());
    EXPECT_EQ(3, f.Size());
    f.WriteBuffer("er", 2);
  }
  EXPECT_EQ("newer", ReadWholeFile(name));
  {
    TFileStream f(name, fmOpenRead);
    EXPECT_FALSE(f.Truncate());  // a stream opened only for reading
  }
  EXPECT_EQ("newer", ReadWholeFile(name));
}

TEST_F(RtlFileStream, WritingAReadOnlyStreamRaisesTheWriteError) {
  const std::string name = PathOf("ro.bin");
  { TFileStream f(name, fmCreate); }
  TFileStream f(name, fmOpenRead);
  ExpectMessage<EWriteError>([&] { f.WriteBuffer("x", 1); }, "Stream write error");
}

TEST_F(RtlFileStream, OpenAndCreateErrorsNameTheFile) {
  const std::string missing = PathOf("missing.bin");
  const std::string noFolder = PathOf("no_such_folder/new.bin");
  ExpectMessage<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); }, "Cannot open file " + missing);
  ExpectMessage<EFOpenError>([&] { TFileStream f(missing, fmOpenReadWrite); }, "Cannot open file " + missing);
  ExpectMessage<EFCreateError>([&] { TFileStream f(noFolder, fmCreate); }, "Cannot create file " + noFolder);
  ExpectMessage<EFOpenError>([&] { ReadWholeFile(missing); }, "Cannot open file " + missing);
  // Both are stream errors, so one handler can take them.
  EXPECT_THROW(TFileStream(missing, fmOpenRead), EStreamError);
}

TEST_F(RtlFileStream, ReadWholeFileKeepsEveryByte) {
  const std::string name = PathOf("all.bin");
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "\r\n\n\r";
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  EXPECT_EQ(bytes, ReadWholeFile(name));
}

TEST(RtlStringList, SetTextSplitsAtEveryLineEnd) {
  const struct {
    std::string Text;
    std::vector<std::string> Lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"\n\r", {"", ""}},  // LF then a lone CR: two line ends
      {" x \r\n", {" x "}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.Add("old");
    list.SetText(c.Text);
    EXPECT_EQ(c.Lines, std::vector<std::string>(list.begin(), list.end())) << '"' << c.Text << '"';
  }
}

TEST(RtlStringList, TextEndsEveryStringWithCrLf) {
  TStringList list;
  EXPECT_EQ("", list.Text());
  list.Add("a");
  list.Add("");
  list.Add("b");
  EXPECT_EQ("a\r\n\r\nb\r\n", list.Text());
  TStringList back;
  back.SetText(list.Text());
  EXPECT_EQ(3, back.Count());
  EXPECT_EQ("", back[1]);
}

TEST(RtlStringList, IndexOfIgnoresAsciiCaseAndKeepsDuplicates) {
  TStringList list;
  list.Add("Options");
  list.Add("options");
  EXPECT_EQ(2, list.Count());
  EXPECT_EQ(0, list.IndexOf("OPTIONS"));
  EXPECT_EQ(-1, list.IndexOf("Option"));
  list.Insert(0, "x");
  EXPECT_EQ(1, list.IndexOf("options"));
  list.Delete(1);
  EXPECT_EQ(1, list.IndexOf("options"));
  EXPECT_THROW(list.Delete(2), Exception);
  EXPECT_THROW(list.Insert(3, "y"), Exception);
}

// A component that logs its destruction and its loaded notifications.
class TLoggedComponent : public TComponent {
public:
  TLoggedComponent(TComponent* owner, char name, std::string& log) : TComponent(owner), Name_(name), Log_(log) {}
  ~TLoggedComponent() override { Log_ += Name_; }
  int LoadedCalls = 0;

protected:
  void Loaded() override { ++LoadedCalls; }

private:
  char Name_;
  std::string& Log_;
};

TEST(RtlComponent, OwnerDestroysItsComponentsLastInsertedFirst) {
  std::string log;
  auto* root = new TLoggedComponent(nullptr, 'R', log);
  auto* a = new TLoggedComponent(root, 'A', log);
  new TLoggedComponent(a, 'a', log);
  new TLoggedComponent(root, 'B', log);
  EXPECT_EQ(2, root->ComponentCount());
  EXPECT_EQ(root, a->Owner());
  delete root;
  EXPECT_EQ("RBAa", log);  // the owner's own part goes first, then B, then A with its a
}

TEST(RtlComponent, ComponentDestroyedEarlyLeavesItsOwner) {
  std::string log;
  TLoggedComponent root(nullptr, 'R', log);
  auto* a = new TLoggedComponent(&root, 'A', log);
  auto* b = new TLoggedComponent(&root, 'B', log);
  delete a;
  ASSERT_EQ(1, root.ComponentCount());
  EXPECT_EQ(b, root.Component(0));
  EXPECT_EQ("A", log);
}

TEST(RtlComponent, EndLoadingSendsTheLoadedNotificationOnce) {
  std::string log;
  TLoggedComponent c(nullptr, 'C', log);
  c.EndLoading();
  EXPECT_EQ(0, c.LoadedCalls);  // never loading, nothing to announce
  c.BeginLoading();
  EXPECT_TRUE(c.IsLoading());
  c.EndLoading();
  c.EndLoading();
  EXPECT_FALSE(c.IsLoading());
  EXPECT_EQ(1, c.LoadedCalls);
}

// Knows how to copy itself into a TComponent, through the protected AssignTo.
class TCopyableSource : public TPersistent {
public:
  const char* ClassName() const override { return "TCopyableSource"; }
  mutable int Copies = 0;

protected:
  bool AssignTo(TPersistent* Dest) const override {
    if (!dynamic_cast<TComponent*>(Dest)) return false;
    ++Copies;
    return true;
  }
};

TEST(RtlPersistent, AssignFailsUnlessTheSourceCanCopyItself) {
  TComponent target;
  TPersistent plain;
  ExpectMessage<EConvertError>([&] { target.Assign(&plain); }, "Cannot assign a TPersistent to a TComponent");
  ExpectMessage<EConvertError>([&] { target.Assign(nullptr); }, "Cannot assign a nil to a TComponent");
  TCopyableSource source;
  EXPECT_NO_THROW(target.Assign(&source));
  EXPECT_EQ(1, source.Copies);
  ExpectMessage<EConvertError>([&] { plain.Assign(&source); }, "Cannot assign a TCopyableSource to a TPersistent");
}

}  // namespace
