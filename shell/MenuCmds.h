// The handler's 25 commands: verb, command code, caption and help text of each, and the
// mapping from an item offset (place in the granted block of menu identifiers) to its code.
// Constant data shared read-only by every handler object and thread.
#pragma once

#include <cstdint>

constexpr int32_t ItemCount = 25;

// Command code bits; composite commands are bit-ors. The main application receives the code.
constexpr int32_t cmdEncrypt = 0x001;
constexpr int32_t cmdSign = 0x002;
constexpr int32_t cmdUnsignDecrypt = 0x004;
constexpr int32_t cmdVerify = 0x008;
constexpr int32_t cmdSend = 0x010;
constexpr int32_t cmdPack = 0x020;
constexpr int32_t cmdUnpack = 0x040;
constexpr int32_t cmdWipe = 0x080;
constexpr int32_t cmdWizard = 0x100;
constexpr int32_t cmdOptions = 0x200;
constexpr int32_t cmdAbout = 0x400;

// The plain send item: mailed by the handler itself, never handed to the main application.
constexpr int32_t SendItemOffset = 5;

struct TVerbRecord {
  const char* Verb;  // the verb (VerbTable) or the menu caption with its accelerator (CaptionTable)
  int32_t Code;
};

struct TItemRecord {
  int32_t Offset;
  int32_t Code;
};

struct THelpRecord {
  int32_t Code;
  const char* Text;
};

// Rows in code order, except that the two unpack commands come before the pack-and-send ones.
constexpr TVerbRecord VerbTable[ItemCount] = {
    {"ENCRYPT", 0x001},
    {"SIGN", 0x002},
    {"SIGNENCRYPT", 0x003},
    {"UNSIGNDECRYPT", 0x004},
    {"VERIFY", 0x008},
    {"SEND", 0x010},
    {"ENCRYPTSEND", 0x011},
    {"SIGNSEND", 0x012},
    {"SIGNENCRYPTSEND", 0x013},
    {"UNSIGNDECRYPTSEND", 0x014},
    {"PACK", 0x020},
    {"PACKENCRYPT", 0x021},
    {"PACKSIGN", 0x022},
    {"PACKSIGNENCRYPT", 0x023},
    {"UNPACKUNSIGNDECRYPT", 0x044},
    {"UNPACK", 0x040},
    {"PACKSEND", 0x030},
    {"PACKENCRYPTSEND", 0x031},
    {"PACKSIGNSEND", 0x032},
    {"PACKSIGNENCRYPTSEND", 0x033},
    {"WIPE", 0x080},
    {"WIPESPACE", 0x084},
    {"WIZARD", 0x100},
    {"OPTIONS", 0x200},
    {"ABOUT", 0x400},
};

constexpr TVerbRecord CaptionTable[ItemCount] = {
    {"&Encrypt", 0x001},
    {"&Sign", 0x002},
    {"Si&gn and Encrypt", 0x003},
    {"Verify and &Decrypt", 0x004},
    {"&Verify", 0x008},
    {"Se&nd", 0x010},
    {"&Encrypt and Send", 0x011},
    {"&Sign and Send", 0x012},
    {"Si&gn, Encrypt and Send", 0x013},
    {"Verify, &Decrypt and Send", 0x014},
    {"&Pack", 0x020},
    {"Pack and &Encrypt", 0x021},
    {"Pack and &Sign", 0x022},
    {"Pack, &Sign and Encrypt", 0x023},
    {"Verify, &Decrypt and Unpack", 0x044},
    {"&Unpack", 0x040},
    {"&Pack and Send", 0x030},
    {"Pack, &Encrypt and Send", 0x031},
    {"Pack, &Sign and Send", 0x032},
    {"Pack, Si&gn, Encrypt and Send", 0x033},
    {"Secure &Delete", 0x080},
    {"Wipe S&pace", 0x084},
    {"&Wizard", 0x100},
    {"&Options", 0x200},
    {"&About", 0x400},
};

constexpr TItemRecord ItemTable[ItemCount] = {
    {0, 0x001},  {1, 0x002},  {2, 0x003},  {3, 0x004},  {4, 0x008},  {5, 0x010},  {6, 0x011},
    {7, 0x012},  {8, 0x013},  {9, 0x014},  {10, 0x020}, {11, 0x021}, {12, 0x022}, {13, 0x023},
    {14, 0x030}, {15, 0x031}, {16, 0x032}, {17, 0x033}, {18, 0x040}, {19, 0x044}, {20, 0x080},
    {21, 0x084}, {22, 0x100}, {23, 0x200}, {24, 0x400},
};

// The misspelt "acrhives" is the product's text as users know it.
constexpr THelpRecord HelpTable[ItemCount] = {
    {0x001, "Encrypt selected file(s) using certificate"},
    {0x002, "Sign selected file(s) using certificate"},
    {0x003, "Sign and encrypt selected file(s) using certificate"},
    {0x004, "Extract original data from signed and/or encrypted file(s)"},
    {0x008, "Verify signed file(s) and validate certificate(s) used to sign the file(s)"},
    {0x010, "Send selected file(s)"},
    {0x011, "Encrypt selected file(s) and send them with default mailer"},
    {0x012, "Sign selected file(s) and send them with default mailer"},
    {0x013, "Sign and encrypt selected file(s) and send them with default mailer"},
    {0x014, "Extract original data and send them with default mailer"},
    {0x020, "Compress selected file(s) into ZIP archive"},
    {0x021, "Compress selected file(s) and encrypt the archive using certificate"},
    {0x022, "Compress selected file(s) and sign the archive using certificate"},
    {0x023, "Compress selected file(s), then sign and encrypt the archive using certificates"},
    {0x030, "Compress selected file(s) and send them with default mailer"},
    {0x031, "Compress and encrypt selected file(s) and send the archive with default mailer"},
    {0x032, "Compress and sign selected file(s) and send the archive with default mailer"},
    {0x033, "Compress, encrypt and sign selected file(s), then send the archive with default mailer"},
    {0x040, "Extract file(s) from selected ZIP archive(s)"},
    {0x044, "Extract original data from signed and/or encrypted file(s). Unpack acrhives"},
    {0x080, "Securely wipe selected file(s) from the disk"},
    {0x084, "Wipe free space on the disk"},
    {0x100, "Run PKI Security Wizard"},
    {0x200, "Set Vaultrix Files options"},
    {0x400, "Get information about Vaultrix Files"},
};

constexpr bool IsValidItem(int32_t Offset) { return Offset >= 0 && Offset < ItemCount; }

// 0 when no row has the offset.
constexpr int32_t CmdOfItem(int32_t Offset) {
  for (const TItemRecord& Row : ItemTable)
    if (Row.Offset == Offset) return Row.Code;
  return 0;
}

namespace MenuCmdsDetail {
constexpr const char* TextOfCode(const TVerbRecord (&Table)[ItemCount], int32_t Code) {
  for (const TVerbRecord& Row : Table)
    if (Row.Code == Code) return Row.Verb;
  return "";
}
}  // namespace MenuCmdsDetail

// The empty string when the offset has no command.
constexpr const char* ItemCaption(int32_t Offset) {
  return MenuCmdsDetail::TextOfCode(CaptionTable, CmdOfItem(Offset));
}
constexpr const char* ItemVerb(int32_t Offset) { return MenuCmdsDetail::TextOfCode(VerbTable, CmdOfItem(Offset)); }

// nullptr when the code has no help text.
constexpr const char* CmdHelpText(int32_t Code) {
  for (const THelpRecord& Row : HelpTable)
    if (Row.Code == Code) return Row.Text;
  return nullptr;
}
