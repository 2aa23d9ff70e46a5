// The product submenu as Explorer receives it, and the help texts and verbs it asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MenuCmds.h"
#include "ShellEnvironment.h"
#include "VxModule.h"

namespace {

// Base of the identifier block handed to QueryContextMenu. The tests expect each identifier to be
// this base plus the command's offset, so "&Options" at offset 23 must arrive as 123. A base other
// than zero exposes a handler that returns the bare offset.
constexpr UINT First = 100;

// DestroyMenu also frees the submenus attached to the menu, so submenu handles read from it are
// valid only while the owner lives.
struct TMenuOwner {
  HMENU Menu = CreatePopupMenu();
  ~TMenuOwner() { DestroyMenu(Menu); }
};

class Menu : public ::testing::Test {
protected:
  void SetUp() override {
    // A stored recent command would replace one of the two placeholders that the layout test
    // expects at the top.
    ProductSettings::Clear();
    ASSERT_EQ(Handler.Created, S_OK);
    ASSERT_EQ(Handler.InitializeWith({L"C:\\a.txt"}), S_OK);
  }
  // googletest runs this even after a fatal failure in SetUp, so no settings carry over into the
  // next test.
  void TearDown() override { ProductSettings::Clear(); }

  // The items of the product submenu after one QueryContextMenu.
  std::vector<TMenuItem> ProductItems(HRESULT& Result, UINT Flags = CMF_NORMAL) {
    Result = Handler.Menu->QueryContextMenu(Explorer.Menu, 0, First, First + 1000, Flags);
    std::vector<TMenuItem> Top = MenuItems(Explorer.Menu);
    // Anything but a single top entry with a submenu gives an empty list, which the callers' size
    // checks then report. Call this once per test: each query inserts another entry into
    // Explorer.Menu.
    if (Top.size() != 1 || !Top[0].Sub) return {};
    return MenuItems(Top[0].Sub);
  }

  THandler Handler;
  TMenuOwner Explorer;
};

struct TExpectedItem {
  const char* Text;  // "-" for a separator
  int Offset;        // -1: none (separator, submenu)
};
// Must differ from -1, which makes ExpectItems look for a submenu, and from the real offsets,
// which start at 0.
constexpr int Placeholder = -2;

void ExpectItems(const std::vector<TMenuItem>& Items, const std::vector<TExpectedItem>& Expected, const char* Menu) {
  // A fatal failure here leaves only this helper, and the calling test runs on. Callers that index
  // the items afterwards need their own size check.
  ASSERT_EQ(Items.size(), Expected.size()) << Menu;
  for (size_t i = 0; i < Items.size(); ++i) {
    SCOPED_TRACE(std::string(Menu) + " position " + std::to_string(i));
    EXPECT_EQ(Items[i].Text, Expected[i].Text);
    // The std::string makes this a comparison of text; two char pointers would compare addresses.
    // Separators are recognised first because they share the offset -1 with submenus.
    if (Expected[i].Text == std::string("-")) {
      EXPECT_TRUE(Items[i].Type & MFT_SEPARATOR);
    } else if (Expected[i].Offset == Placeholder) {
      EXPECT_EQ(Items[i].Id, First + 1);
      // MFS_GRAYED has two bits, so the comparison with the full mask demands both, where a test
      // for nonzero would accept one.
      EXPECT_EQ(Items[i].State & MFS_GRAYED, static_cast<UINT>(MFS_GRAYED));
    } else if (Expected[i].Offset >= 0) {
      EXPECT_EQ(Items[i].Id, First + Expected[i].Offset);
      EXPECT_EQ(Items[i].State & (MFS_GRAYED | MFS_DISABLED), 0u);
      EXPECT_EQ(Items[i].Sub, nullptr);
    } else {
      EXPECT_NE(Items[i].Sub, nullptr);
    }
  }
}

TEST_F(Menu, HoldsTheCommandsInTheirPlacesWithTheMailAndCompressSubmenus) {
  HRESULT hr = E_FAIL;
  const std::vector<TMenuItem> Items = ProductItems(hr);
  // The code of a successful result is the highest offset used plus one: 24 for "&About" gives 25.
  // Offsets 21 and 22 count too, although neither appears in this layout.
  EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 25));
  const std::vector<TMenuItem> Top = MenuItems(Explorer.Menu);
  ASSERT_EQ(Top.size(), 1u);
  EXPECT_EQ(Top[0].Text, "Process with Vaultrix Files");

  // Offsets are not positions: "&Sign" stands before "&Encrypt" but has offset 1 against 0. Moving
  // an entry must not renumber it.
  ExpectItems(Items,
              {{"(Recent command 1)", Placeholder}, {"(Recent command 2)", Placeholder}, {"-", -1}, {"&Sign", 1}, {"&Encrypt", 0},
               {"Si&gn and Encrypt", 2}, {"-", -1}, {"&Verify", 4}, {"Verify and &Decrypt", 3}, {"-", -1},
               {"&Mail", -1}, {"&Compress", -1}, {"Secure &Delete", 20}, {"-", -1}, {"&Options", 23}, {"&About", 24}},
              "product");
  // Stops the test before the indexes 10 ("&Mail") and 11 ("&Compress") are used on a shorter
  // list.
  ASSERT_EQ(Items.size(), 16u);
  ExpectItems(MenuItems(Items[10].Sub),
              {{"Se&nd", 5}, {"-", -1}, {"&Sign and Send", 7}, {"&Encrypt and Send", 6},
               {"Si&gn, Encrypt and Send", 8}, {"-", -1}, {"Verify, &Decrypt and Send", 9}},
              "mail");
  ExpectItems(MenuItems(Items[11].Sub),
              {{"&Pack", 10}, {"&Unpack", 18}, {"-", -1}, {"Pack and &Encrypt", 11}, {"Pack and &Sign", 12},
               {"Pack, &Sign and Encrypt", 13}, {"Verify, &Decrypt and Unpack", 19}, {"-", -1},
               {"&Pack and Send", 14}, {"Pack, &Encrypt and Send", 15}, {"Pack, &Sign and Send", 16},
               {"Pack, Si&gn, Encrypt and Send", 17}},
              "compress");
}

TEST_F(Menu, RecentCommandsHeadTheMenuOrArePlaceholders) {
  // Missing writes nothing, Dword stores the number, and Text stores its digits as a string.
  struct TStored {
    enum { Missing, Dword, Text } Kind;
    int32_t Value;
  };
  // The two slots are judged separately: in the third row 25 is one past the last offset and
  // yields a placeholder, while the 0 beside it still shows "&Encrypt". The 4 stored as text would
  // be in range as a number, so only its type can be the reason for refusing it.
  const struct {
    const char* Name;
    TStored Recent1, Recent2;
    const char* Caption1;
    int Id1;  // offset; -1 for the placeholder
    const char* Caption2;
    int Id2;
  } Cases[] = {
      {"none stored", {TStored::Missing, 0}, {TStored::Missing, 0}, "(Recent command 1)", -1, "(Recent command 2)", -1},
      {"pack-send and send", {TStored::Dword, 14}, {TStored::Dword, 5}, "&Pack and Send", 14, "Se&nd", 5},
      {"25 is out of range", {TStored::Dword, 25}, {TStored::Dword, 0}, "(Recent command 1)", -1, "&Encrypt", 0},
      {"negative", {TStored::Dword, -3}, {TStored::Missing, 0}, "(Recent command 1)", -1, "(Recent command 2)", -1},
      {"stored as a string", {TStored::Text, 4}, {TStored::Dword, 24}, "(Recent command 1)", -1, "&About", 24},
      {"wipe space has no place but here", {TStored::Dword, 21}, {TStored::Dword, 22}, "Wipe S&pace", 21, "&Wizard",
       22},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    // Without this a Missing slot would keep the previous row's value: the "negative" row would
    // find the 0 of the row before and show "&Encrypt" second.
    ProductSettings::Clear();
    const TStored* Stored[] = {&c.Recent1, &c.Recent2};
    const char* Names[] = {"RecentCmd1", "RecentCmd2"};
    for (int i = 0; i < 2; ++i) {
      if (Stored[i]->Kind == TStored::Dword) ProductSettings::SetInt(Names[i], Stored[i]->Value);
      if (Stored[i]->Kind == TStored::Text)
        ProductSettings::SetString("", Names[i], std::to_string(Stored[i]->Value).c_str());
    }
    // A new menu per row keeps the submenu at index 0. The Handler stays the same, so the rows
    // pass only if the settings are read again at each query.
    TMenuOwner Fresh;
    ASSERT_EQ(Handler.Menu->QueryContextMenu(Fresh.Menu, 0, First, First + 1000, CMF_NORMAL),
              MAKE_HRESULT(SEVERITY_SUCCESS, 0, 25));
    const std::vector<TMenuItem> Items = MenuItems(MenuItems(Fresh.Menu).at(0).Sub);
    ASSERT_GE(Items.size(), 2u);
    const char* Captions[] = {c.Caption1, c.Caption2};
    const int Ids[] = {c.Id1, c.Id2};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Items[i].Text, Captions[i]);
      if (Ids[i] < 0) {
        // A placeholder carries the "&Sign" identifier and cannot be chosen.
        EXPECT_EQ(Items[i].Id, First + 1);
        EXPECT_EQ(Items[i].State & MFS_GRAYED, static_cast<UINT>(MFS_GRAYED));
      } else {
        EXPECT_EQ(Items[i].Id, First + Ids[i]);
        EXPECT_EQ(Items[i].State & MFS_GRAYED, 0u);
      }
    }
  }
}

// CMF_DEFAULTONLY tells a handler that only the default action is wanted; the test pins that the
// layout and the result do not shrink for it.
TEST_F(Menu, DefaultOnlyRequestsStillGetTheWholeSubmenu) {
  HRESULT hr = E_FAIL;
  EXPECT_EQ(ProductItems(hr, CMF_DEFAULTONLY).size(), 16u);
  EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 25));
}

TEST_F(Menu, AGrantedBlockTooSmallForTheCommandsGetsNothing) {
  // The block holds Last - First + 1 identifiers: 123 gives 24, one too few, and 124 gives exactly
  // 25. For the empty block Last is 99, and Last - First alone wraps to a huge unsigned number. A
  // refusal is still a success code, with count 0 and nothing inserted.
  const struct {
    UINT Last;
    HRESULT Result;
    int Entries;
  } Cases[] = {
      {First + 23, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0), 0},  // 24 identifiers
      {First - 1, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0), 0},   // an empty block
      {First + 24, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 25), 1},  // exactly 25
  };
  for (const auto& c : Cases) {
    TMenuOwner Fresh;
    EXPECT_EQ(Handler.Menu->QueryContextMenu(Fresh.Menu, 0, First, c.Last, CMF_NORMAL), c.Result) << c.Last;
    // GetMenuItemCount counts top-level entries only, so the whole product submenu counts as 1.
    EXPECT_EQ(GetMenuItemCount(Fresh.Menu), c.Entries) << c.Last;
  }
}

TEST_F(Menu, TheSubmenuGoesWhereExplorerAsks) {
  AppendMenuA(Explorer.Menu, MF_STRING, 1, "Open");
  AppendMenuA(Explorer.Menu, MF_STRING, 2, "Properties");
  // Position 1 lies between the two existing entries, and "Properties" must move to 2. Their
  // identifiers 1 and 2 are below First and cannot collide with the granted block.
  ASSERT_EQ(Handler.Menu->QueryContextMenu(Explorer.Menu, 1, First, First + 100, CMF_NORMAL),
            MAKE_HRESULT(SEVERITY_SUCCESS, 0, 25));
  const std::vector<TMenuItem> Top = MenuItems(Explorer.Menu);
  ASSERT_EQ(Top.size(), 3u);
  EXPECT_EQ(Top[0].Text, "Open");
  EXPECT_EQ(Top[1].Text, "Process with Vaultrix Files");
  EXPECT_EQ(Top[2].Text, "Properties");
}

// ---- The entry's icon ---------------------------------------------------------------------

// What a menu draws of a 32-bit item bitmap: its size and its premultiplied pixels.
struct TBitmapLook {
  bool Dib32 = false;  // a 32-bit DIB section
  int Width = 0, Height = 0;
  uint8_t MinAlpha = 0xFF, MaxAlpha = 0;
  bool Premultiplied = true;  // no colour channel above its alpha
  uint8_t CornerAlpha = 0xFF, CentreAlpha = 0;
};

TBitmapLook LookOf(HBITMAP Bitmap) {
  TBitmapLook Look;
  DIBSECTION Dib{};
  if (GetObjectW(Bitmap, sizeof Dib, &Dib) != sizeof Dib || Dib.dsBm.bmBitsPixel != 32 || !Dib.dsBm.bmBits)
    return Look;
  Look.Dib32 = true;
  Look.Width = Dib.dsBm.bmWidth;
  Look.Height = Dib.dsBm.bmHeight;
  GdiFlush();
  const auto* Row0 = static_cast<const uint8_t*>(Dib.dsBm.bmBits);
  for (int y = 0; y < Look.Height; ++y)
    for (int x = 0; x < Look.Width; ++x) {
      const uint8_t* Pixel = Row0 + size_t(y) * Dib.dsBm.bmWidthBytes + size_t(x) * 4;
      const uint8_t Alpha = Pixel[3];
      Look.MinAlpha = (std::min)(Look.MinAlpha, Alpha);
      Look.MaxAlpha = (std::max)(Look.MaxAlpha, Alpha);
      if (Pixel[0] > Alpha || Pixel[1] > Alpha || Pixel[2] > Alpha) Look.Premultiplied = false;
      if (x == 0 && y == 0) Look.CornerAlpha = Alpha;
      if (x == Look.Width / 2 && y == Look.Height / 2) Look.CentreAlpha = Alpha;
    }
  return Look;
}

void ExpectMenuIcon(const TBitmapLook& Look, int Size) {
  ASSERT_TRUE(Look.Dib32);
  EXPECT_EQ(Look.Width, Size);
  EXPECT_EQ(Look.Height, Size);
  // Alpha decides: the rounded square's corners (nearly) clear, once scaled down too, and an
  // opaque middle.
  EXPECT_LT(Look.MinAlpha, 0x40);
  EXPECT_EQ(Look.MaxAlpha, 0xFF);
  EXPECT_LT(Look.CornerAlpha, 0x40);
  EXPECT_EQ(Look.CentreAlpha, 0xFF);
  EXPECT_TRUE(Look.Premultiplied);
}

TEST_F(Menu, TheEntryCarriesTheIconOfTheSmallIconSizeAndKeepsIt) {
  HRESULT hr = E_FAIL;
  ASSERT_EQ(ProductItems(hr).size(), 16u);
  MENUITEMINFOA Info{};
  Info.cbSize = sizeof Info;
  Info.fMask = MIIM_BITMAP;
  ASSERT_TRUE(GetMenuItemInfoA(Explorer.Menu, 0, TRUE, &Info));
  ASSERT_NE(Info.hbmpItem, nullptr);
  ExpectMenuIcon(LookOf(Info.hbmpItem), GetSystemMetrics(SM_CXSMICON));

  // The module keeps the one bitmap for every menu it fills.
  TMenuOwner Again;
  ASSERT_EQ(Handler.Menu->QueryContextMenu(Again.Menu, 0, First, First + 1000, CMF_NORMAL),
            MAKE_HRESULT(SEVERITY_SUCCESS, 0, 25));
  MENUITEMINFOA Second = Info;
  Second.hbmpItem = nullptr;
  ASSERT_TRUE(GetMenuItemInfoA(Again.Menu, 0, TRUE, &Second));
  EXPECT_EQ(Second.hbmpItem, Info.hbmpItem);
}

TEST_F(Menu, EverySmallIconSizeGetsABitmapOfItsSizeFromTheNearestPrerenderedOne) {
  const HMODULE Dll = GetModuleHandleA(Installed().DllPath().c_str());
  ASSERT_NE(Dll, nullptr);
  const struct {
    int Wanted;    // SM_CXSMICON
    int Made;      // the bitmap's size
    int FromSize;  // the pre-rendered one it comes from
  } Cases[] = {
      {16, 16, 16}, {20, 20, 20}, {24, 24, 24}, {28, 28, 28}, {32, 32, 32}, {40, 40, 40}, {48, 48, 48},
      {64, 64, 64},
      // in between: the nearest, the larger on a tie
      {18, 18, 20}, {22, 22, 24}, {26, 26, 28}, {30, 30, 32}, {36, 36, 40}, {44, 44, 48}, {56, 56, 64},
      {34, 34, 32},
      // outside the range
      {12, 12, 16}, {72, 72, 64}, {96, 96, 64},
      // a system that does not tell
      {0, 16, 16}, {-1, 16, 16},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Wanted);
    EXPECT_EQ(VxMenuBitmapSourceSize(c.Wanted), c.FromSize);
    HBITMAP Bitmap = VxMakeMenuBitmap(Dll, c.Wanted);
    ASSERT_NE(Bitmap, nullptr);
    ExpectMenuIcon(LookOf(Bitmap), c.Made);
    DeleteObject(Bitmap);
  }
  // Each pre-rendered size is in the DLL as a bitmap of its size.
  for (const int Size : MenuBitmapSizes) {
    SCOPED_TRACE(Size);
    HBITMAP Bitmap = static_cast<HBITMAP>(
        LoadImageW(Dll, MAKEINTRESOURCEW(MenuBitmapId(Size)), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(Bitmap, nullptr);
    ExpectMenuIcon(LookOf(Bitmap), Size);
    DeleteObject(Bitmap);
  }
}

constexpr uint32_t Bgra(uint32_t B, uint32_t G, uint32_t R, uint32_t A) { return B | G << 8 | R << 16 | A << 24; }

TEST(MenuPixels, ScalingAveragesByCoveredAreaAndKeepsColourWithinAlpha) {
  const uint32_t Clear = 0, White = Bgra(255, 255, 255, 255), HalfBlue = Bgra(128, 0, 0, 128);
  const struct {
    const char* Name;
    std::vector<uint32_t> Source;
    int SourceSize, TargetSize;
    std::vector<uint32_t> Expected;
  } Cases[] = {
      {"same size: unchanged", {White, Clear, HalfBlue, White}, 2, 2, {White, Clear, HalfBlue, White}},
      {"halved: the mean of four, rounded", {White, Clear, Clear, HalfBlue}, 2, 1, {Bgra(96, 64, 64, 96)}},
      {"doubled: each pixel four times", {HalfBlue}, 1, 2, {HalfBlue, HalfBlue, HalfBlue, HalfBlue}},
      {"2 to 3: the middle shares all four",
       {White, Clear, Clear, Clear},
       2,
       3,
       {White, Bgra(128, 128, 128, 128), Clear, Bgra(128, 128, 128, 128), Bgra(64, 64, 64, 64), Clear, Clear, Clear,
        Clear}},
      {"3 to 2: a shared row counts by its overlap",
       {White, White, White, Clear, Clear, Clear, Clear, Clear, Clear},
       3,
       2,
       {Bgra(170, 170, 170, 170), Bgra(170, 170, 170, 170), Clear, Clear}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(c.Source.size(), size_t(c.SourceSize * c.SourceSize));
    std::vector<uint32_t> Target(size_t(c.TargetSize * c.TargetSize), 0xDEADBEEF);
    VxScaleMenuPixels(c.Source.data(), c.SourceSize, Target.data(), c.TargetSize);
    EXPECT_EQ(Target, c.Expected);
  }
}

// ---- GetCommandString -------------------------------------------------------------------

std::string Ansi(IContextMenu* Menu, UINT_PTR Offset, UINT Type, UINT Size, HRESULT& hr) {
  char Buffer[512];
  // The filler tells an untouched buffer, which reads "###", from a stored empty string. The zero
  // in the last place ends the text even when the call writes nothing.
  std::memset(Buffer, '#', sizeof Buffer);
  Buffer[sizeof Buffer - 1] = 0;
  hr = Menu->GetCommandString(Offset, Type, nullptr, Buffer, Size);
  return Buffer;
}

std::wstring Wide(IContextMenu* Menu, UINT_PTR Offset, UINT Type, UINT Size, HRESULT& hr) {
  wchar_t Buffer[512];
  for (wchar_t& c : Buffer) c = L'#';
  Buffer[511] = 0;
  // Size counts characters, not bytes, so 512 fills this buffer. The interface declares a char
  // pointer for both forms, hence the cast.
  hr = Menu->GetCommandString(Offset, Type, nullptr, reinterpret_cast<char*>(Buffer), Size);
  return Buffer;
}

TEST_F(Menu, EveryOffsetHasItsVerbAndHelpTextInBothForms) {
  for (int Offset = 0; Offset < ItemCount; ++Offset) {
    SCOPED_TRACE(Offset);
    HRESULT hr = E_FAIL;
    // The expected texts come from the command table's own functions, so the loop checks how they
    // are delivered, not their wording. The literal strings for offset 14 after the loop pin the
    // wording of one entry.
    const std::string Verb = ItemVerb(Offset);
    const std::string Help = CmdHelpText(CmdOfItem(Offset));
    EXPECT_EQ(Ansi(Handler.Menu.get(), Offset, GCS_VERBA, 512, hr), Verb);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Ansi(Handler.Menu.get(), Offset, GCS_HELPTEXTA, 512, hr), Help);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Wide(Handler.Menu.get(), Offset, GCS_VERBW, 512, hr), Widen(Verb));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Wide(Handler.Menu.get(), Offset, GCS_HELPTEXTW, 512, hr), Widen(Help));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Handler.Menu->GetCommandString(Offset, GCS_VALIDATEA, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Handler.Menu->GetCommandString(Offset, GCS_VALIDATEW, nullptr, nullptr, 0), S_OK);
  }
  HRESULT hr = E_FAIL;
  EXPECT_EQ(Ansi(Handler.Menu.get(), 14, GCS_VERBA, 512, hr), "PACKSEND");
  EXPECT_EQ(Ansi(Handler.Menu.get(), 14, GCS_HELPTEXTA, 512, hr), "Compress selected file(s) and send them with default mailer");
}

TEST_F(Menu, CommandStringsAreCutToTheBufferAndRefusedForUnknownRequests) {
  HRESULT hr = E_FAIL;
  // Size includes the terminating zero: 8 leaves room for the 7 letters of "Encrypt", and 1 only
  // for the zero. Unknown offsets give an empty text with S_OK. The huge offset becomes -1 if
  // narrowed to int, which a check of the upper bound alone would let through.
  const struct {
    const char* Name;
    UINT_PTR Offset;
    UINT Type;
    UINT Size;
    const char* Text;
    HRESULT Result;
  } Cases[] = {
      {"cut to 7 characters", 0, GCS_HELPTEXTA, 8, "Encrypt", S_OK},
      {"wide, cut the same way", 0, GCS_HELPTEXTW, 8, "Encrypt", S_OK},
      {"one character: just the zero", 0, GCS_VERBA, 1, "", S_OK},
      {"offset 30: verb", 30, GCS_VERBA, 512, "", S_OK},
      {"offset 30: help", 30, GCS_HELPTEXTA, 512, "", S_OK},
      {"offset 30: wide help", 30, GCS_HELPTEXTW, 512, "", S_OK},
      {"a huge offset", UINT_PTR(-1), GCS_VERBA, 512, "", S_OK},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    // The wide request types carry the GCS_UNICODE bit, so it picks the helper with the matching
    // buffer.
    if (c.Type & GCS_UNICODE)
      EXPECT_EQ(Wide(Handler.Menu.get(), c.Offset, c.Type, c.Size, hr), Widen(c.Text));
    else
      EXPECT_EQ(Ansi(Handler.Menu.get(), c.Offset, c.Type, c.Size, hr), c.Text);
    EXPECT_EQ(hr, c.Result);
  }
  // With no room, nothing is stored.
  EXPECT_EQ(Ansi(Handler.Menu.get(), 0, GCS_VERBA, 0, hr).substr(0, 3), "###");
  EXPECT_EQ(hr, S_OK);
  // Validation is where an unknown offset shows: S_FALSE, not an error. The next check uses 25,
  // the first offset past "&About" at 24.
  EXPECT_EQ(Handler.Menu->GetCommandString(30, GCS_VALIDATEA, nullptr, nullptr, 0), S_FALSE);
  EXPECT_EQ(Handler.Menu->GetCommandString(25, GCS_VALIDATEW, nullptr, nullptr, 0), S_FALSE);
  // An unknown request leaves the buffer alone and says so.
  EXPECT_EQ(Ansi(Handler.Menu.get(), 0, 0x14 /* GCS_VERBICONW */, 512, hr).substr(0, 3), "###");
  EXPECT_EQ(hr, E_INVALIDARG);
}

}  // namespace
