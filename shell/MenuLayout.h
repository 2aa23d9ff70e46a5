// Where the commands stand in the product submenu and its two submenus: one layout that
// the classic menu and the Windows 11 command tree both walk.
#pragma once

#include <cstddef>
#include <cstdint>

enum TMenuItemKind { mikCommand, mikRecent1, mikRecent2, mikSeparator, mikMailMenu, mikCompressMenu };

struct TMenuRow {
  TMenuItemKind Kind;
  int32_t Offset;  // for mikCommand
};

constexpr TMenuRow ProductLayout[] = {
    {mikRecent1, 0},  {mikRecent2, 0},      {mikSeparator, 0}, {mikCommand, 1},     {mikCommand, 0},
    {mikCommand, 2},  {mikSeparator, 0},    {mikCommand, 4},   {mikCommand, 3},     {mikSeparator, 0},
    {mikMailMenu, 0}, {mikCompressMenu, 0}, {mikCommand, 20},  {mikSeparator, 0},   {mikCommand, 23},
    {mikCommand, 24},
};
constexpr TMenuRow MailLayout[] = {
    {mikCommand, 5}, {mikSeparator, 0}, {mikCommand, 7}, {mikCommand, 6},
    {mikCommand, 8}, {mikSeparator, 0}, {mikCommand, 9},
};
constexpr TMenuRow CompressLayout[] = {
    {mikCommand, 10}, {mikCommand, 18}, {mikSeparator, 0}, {mikCommand, 11}, {mikCommand, 12}, {mikCommand, 13},
    {mikCommand, 19}, {mikSeparator, 0}, {mikCommand, 14}, {mikCommand, 15}, {mikCommand, 16}, {mikCommand, 17},
};

// A layout as a range, for the code that walks one of the three.
struct TMenuLayout {
  const TMenuRow* Rows;
  size_t Count;
};
template <size_t N>
constexpr TMenuLayout LayoutOf(const TMenuRow (&Rows)[N]) {
  return {Rows, N};
}

constexpr const char ProductMenuCaption[] = "Process with Vaultrix Files";
constexpr const char MailMenuCaption[] = "&Mail";
constexpr const char CompressMenuCaption[] = "&Compress";
constexpr const char* RecentPlaceholder[2] = {"(Recent command 1)", "(Recent command 2)"};
// A placeholder carries the identifier of the "&Sign" item.
constexpr int32_t PlaceholderOffset = 1;
