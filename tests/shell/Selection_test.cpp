// The selection a handler takes from Explorer: from a real shell data object and from
// DROPFILES blocks made here, whole or broken.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstring>

#include "../unit/DropFilesCases.h"
#include "DropFiles.h"
#include "ShellEnvironment.h"
#include "ShellSelection.h"

namespace {

// What DragQueryFile reads from the same block, one call per index: the wide calls for a
// wide block, the ANSI calls (bytes as they are) for an ANSI one.
TDropNames SystemReading(const std::vector<unsigned char>& Block, bool Wide) {
  HGLOBAL Global = GlobalAlloc(GMEM_MOVEABLE, Block.size());
  std::memcpy(GlobalLock(Global), Block.data(), Block.size());
  GlobalUnlock(Global);
  HDROP Drop = static_cast<HDROP>(Global);
  TDropNames Names;
  Names.Wide = Wide;
  const UINT Count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < Count; ++i) {
    if (Wide) {
      const UINT Length = DragQueryFileW(Drop, i, nullptr, 0);
      std::wstring Name(Length + 1, L'\0');
      DragQueryFileW(Drop, i, &Name[0], Length + 1);
      Names.Utf16.emplace_back(Name.begin(), Name.begin() + Length);
    } else {
      const UINT Length = DragQueryFileA(Drop, i, nullptr, 0);
      std::string Name(Length + 1, '\0');
      DragQueryFileA(Drop, i, &Name[0], Length + 1);
      Names.Ansi.emplace_back(Name.begin(), Name.begin() + Length);
    }
  }
  GlobalFree(Global);
  return Names;
}

TEST(DropFilesBlock, ReadsWhatTheSystemReadsInOnePass) {
  size_t Compared = 0;
  for (const DropFilesCases::TCase& c : DropFilesCases::All()) {
    if (!c.SystemReads) continue;
    SCOPED_TRACE(c.Name);
    TDropNames Read;
    ASSERT_TRUE(ReadDropFiles(c.Block.data(), c.Block.size(), Read));
    // Wine counts an empty list as one item (an empty name).
    if (Read.Count() == 0) continue;
    const TDropNames System = SystemReading(c.Block, c.Wide);
    EXPECT_EQ(Read.Wide, c.Wide);
    EXPECT_TRUE(Read.Utf16 == System.Utf16) << Read.Utf16.size() << " against " << System.Utf16.size() << " names";
    EXPECT_EQ(Read.Ansi, System.Ansi);
    ++Compared;
  }
  EXPECT_GT(Compared, 10u);
}

TEST(DropFilesBlock, ABrokenBlockIsRefusedWithoutReadingPastIt) {
  size_t Refused = 0;
  for (const DropFilesCases::TCase& c : DropFilesCases::All()) {
    if (c.SystemReads) continue;
    SCOPED_TRACE(c.Name);
    // A copy of exactly the block's size, so that a read past it is a read past the heap block.
    const std::vector<unsigned char> Exact(c.Block);
    TDropNames Read;
    Read.Ansi = {"kept"};
    EXPECT_EQ(ReadDropFiles(Exact.data(), Exact.size(), Read), c.Accepted);
    if (c.Accepted) {
      EXPECT_EQ(Read.Count(), c.Wide ? c.Utf16.size() : c.Ansi.size());
    } else {
      EXPECT_EQ(Read.Ansi, std::vector<std::string>{"kept"});
      ++Refused;
    }
  }
  EXPECT_GT(Refused, 5u);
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
  TComPtr<IDataObject> Data;
  std::wstring Error;
  ASSERT_EQ(MakeSelectionDataObject({Widen(b), Widen(Files.Path() + "sub"), Widen(a)}, Data.put(), Error), S_OK)
      << std::string(Error.begin(), Error.end());
  EXPECT_EQ(Handler.Initialize(Data.get()), S_OK);
  EXPECT_EQ(Received(), (std::vector<std::string>{b, Files.Path() + "sub", a}));
}

TEST_F(Selection, ALaterSelectionReplacesTheEarlierOneAndAFailedOneKeepsIt) {
  const std::string a = Files.MakeFile("a.txt"), b = Files.MakeFile("b.txt");
  const std::string Long = Files.Path() + std::string(280, 'n');
  ASSERT_EQ(Handler.InitializeWith({Widen(a)}), S_OK);
  ASSERT_EQ(Handler.InitializeWith({Widen(b), Widen(a), Widen(b), Widen(Long)}), S_OK);
  const std::vector<std::string> Second = {b, a, b, Long};
  EXPECT_EQ(Received(), Second);

  TComPtr<TDropData> Failing(TDropData::Failing(DV_E_FORMATETC));
  EXPECT_EQ(Handler.Initialize(Failing.get()), DV_E_FORMATETC);
  // What was asked for: CF_HDROP in global memory, the whole content.
  EXPECT_EQ(Failing->LastFormat().cfFormat, CF_HDROP);
  EXPECT_EQ(Failing->LastFormat().tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  EXPECT_EQ(Failing->LastFormat().dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
  EXPECT_EQ(Failing->LastFormat().lindex, -1);
  std::vector<unsigned char> Broken = TDropData::BlockFor({L"C:\\x"}, true);
  Broken.resize(Broken.size() - 4);
  TComPtr<TDropData> BrokenData(TDropData::FromBlock(Broken));
  EXPECT_EQ(Handler.Initialize(BrokenData.get()), E_INVALIDARG);
  EXPECT_EQ(Handler.Initialize(nullptr), E_FAIL);
  EXPECT_EQ(Received(), Second);
}

}  // namespace
