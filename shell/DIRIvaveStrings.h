// Ids of the user messages, STRINGTABLE entries of VxShell.rc.
#pragma once

constexpr unsigned sSaveListFailed = 65410;   // list file path, its folder
constexpr unsigned sRunFailed = 65411;        // program path, system error code
constexpr unsigned sNoFilesSelected = 65412;
constexpr unsigned sMailerNotFound = 65413;
constexpr unsigned sMailFailed = 65414;
constexpr unsigned sMailSignature = 65415;
