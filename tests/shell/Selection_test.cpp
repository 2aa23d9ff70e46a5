// The selection a handler takes from Explorer: from a real shell data object and from
// DROPFILES blocks made here, whole or broken.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstring>

#include "DropFiles.h"
#include "ShellEnvironment.h"
#include "ShellSelection.h"

namespace {

// What DragQueryFileW reads from the same block, one call per index.
std::vector<std::wstring> SystemReading(const std::vector<unsigned char>& Block) {
  HGLOBAL Global = GlobalAlloc(GMEM_MOVEABLE, Block.size());
  std::memcpy(GlobalLock(Global), Block.data(), Block.size());
  GlobalUnlock(Global);
  std::vector<std::wstring> Names;
  const UINT Count = DragQueryFileW(static_cast<HDROP>(Global), 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < Count; ++i) {
    const UINT Length = DragQueryFileW(static_cast<HDROP>(Global), i, nullptr, 0);
    std::wstring Name(Length + 1, L'\0');
    DragQueryFileW(static_cast<HDROP>(Global), i, &Name[0], Length + 1);
    Name.resize(Length);
    Names.push_back(Name);
  }
  GlobalFree(Global);
  return Names;
}

TEST(DropFilesBlock, ReadsWhatTheSystemReadsInOnePass) {
  const std::wstring Long = L"C:\\" + std::wstring(300, L'd') + L"\\file.txt";
  const std::vector<std::vector<std::wstring>> Lists = {
      {L"C:\\a.txt"},
      {L"C:\\a.txt", L"C:\\folder", L"C:\\a.txt"},
      {Long, L"D:\\x y\\z.doc"},
      {L"C:\\\x00e9t\x00e9.txt"},  // within code page 1252
  };
  for (const auto& Names : Lists)
    for (bool Wide : {true, false}) {
      const std::vector<unsigned char> Block = TDropData::BlockFor(Names, Wide);
      std::vector<std::wstring> Read;
      ASSERT_TRUE(ReadDropFiles(Block.data(), Block.size(), Read));
      EXPECT_EQ(Read, Names);
      EXPECT_EQ(Read, SystemReading(Block)) << (Wide ? "wide" : "ANSI");
    }
}

TEST(DropFilesBlock, ABrokenBlockIsRefusedWithoutReadingPastIt) {
  std::vector<unsigned char> Whole = TDropData::BlockFor({L"C:\\a.txt", L"C:\\b.txt"}, true);
  DROPFILES Header;
  std::memcpy(&Header, Whole.data(), sizeof Header);
  auto WithOffset = [&](DWORD Offset) {
    std::vector<unsigned char> b = Whole;
    DROPFILES h = Header;
    h.pFiles = Offset;
    std::memcpy(b.data(), &h, sizeof h);
    return b;
  };
  // The last name without its terminator: the block ends inside it.
  std::vector<unsigned char> Cut(Whole.begin(), Whole.end() - 4);
  const struct {
    const char* Name;
    std::vector<unsigned char> Block;
    bool Accepted;
    size_t Count;
  } Cases[] = {
      {"shorter than its header", std::vector<unsigned char>(Whole.begin(), Whole.begin() + 10), false, 0},
      {"list starts past the end", WithOffset(static_cast<DWORD>(Whole.size() + 1)), false, 0},
      {"list starts inside the header", WithOffset(4), false, 0},
      {"a name runs to the end", Cut, false, 0},
      {"no final empty name", std::vector<unsigned char>(Whole.begin(), Whole.end() - 2), true, 2},
      {"an empty list", TDropData::BlockFor({}, true), true, 0},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    // A copy of exactly the block's size, so that a read past it is a read past the heap block.
    std::vector<unsigned char> Exact(c.Block);
    std::vector<std::wstring> Read = {L"kept"};
    EXPECT_EQ(ReadDropFiles(Exact.data(), Exact.size(), Read), c.Accepted);
    EXPECT_EQ(Read.size(), c.Accepted ? c.Count : 1u);
  }
}

class Selection : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(Handler.Created, S_OK); }

  // The paths the stand-in receives for the current selection.
  std::vector<std::string> Received() {
    const std::string Log = FreshVxFilesLog("selection");
    EXPECT_EQ(Handler.Invoke(0), S_OK);
    std::vector<TVxFilesRecord> Records = ReadVxFilesLog(Log, 1);
    return Records.empty() ? std::vector<std::string>() : Records[0].Paths;
  }

  TScratchFolder Files{"vxshell-selection"};
  THandler Handler;
};

TEST_F(Selection, ARealShellSelectionReachesTheCommandInItsOrder) {
  const std::string a = Files.MakeFile("a.txt"), b = Files.MakeFile("b.txt");
  CreateDirectoryA((Files.Path() + "sub").c_str(), nullptr);
  IDataObject* Data = nullptr;
  std::wstring Error;
  ASSERT_EQ(MakeSelectionDataObject({Widen(b), Widen(Files.Path() + "sub"), Widen(a)}, &Data, Error), S_OK)
      << std::string(Error.begin(), Error.end());
  EXPECT_EQ(Handler.Initialize(Data), S_OK);
  Data->Release();
  EXPECT_EQ(Received(), (std::vector<std::string>{b, Files.Path() + "sub", a}));
}

TEST_F(Selection, ALaterSelectionReplacesTheEarlierOneAndAFailedOneKeepsIt) {
  const std::string a = Files.MakeFile("a.txt"), b = Files.MakeFile("b.txt");
  const std::string Long = Files.Path() + std::string(280, 'n');
  ASSERT_EQ(Handler.InitializeWith({Widen(a)}), S_OK);
  ASSERT_EQ(Handler.InitializeWith({Widen(b), Widen(a), Widen(b), Widen(Long)}), S_OK);
  const std::vector<std::string> Second = {b, a, b, Long};
  EXPECT_EQ(Received(), Second);

  TDropData* Failing = TDropData::Failing(DV_E_FORMATETC);
  EXPECT_EQ(Handler.Initialize(Failing), DV_E_FORMATETC);
  // What was asked for: CF_HDROP in global memory, the whole content.
  EXPECT_EQ(Failing->LastFormat().cfFormat, CF_HDROP);
  EXPECT_EQ(Failing->LastFormat().tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  EXPECT_EQ(Failing->LastFormat().dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
  EXPECT_EQ(Failing->LastFormat().lindex, -1);
  Failing->Release();
  std::vector<unsigned char> Broken = TDropData::BlockFor({L"C:\\x"}, true);
  Broken.resize(Broken.size() - 4);
  TDropData* BrokenData = TDropData::FromBlock(Broken);
  EXPECT_EQ(Handler.Initialize(BrokenData), E_INVALIDARG);
  BrokenData->Release();
  EXPECT_EQ(Handler.Initialize(nullptr), E_FAIL);
  EXPECT_EQ(Received(), Second);
}

}  // namespace
