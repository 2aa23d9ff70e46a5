// The binding to the system's Simple MAPI library. It is loaded on the first call, only from
// the system directory, and kept until ReleaseMapiLibrary.
#pragma once

#include <windows.h>

#include <mapi.h>

#include "MapiWide.h"

namespace SimpleMapi {

// The published Simple MAPI calls, passed through unchanged. 1 when the library or the
// entry point is missing; nothing is called then.
ULONG MAPILogon(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, FLAGS flFlags,
                ULONG ulReserved, LPLHANDLE lplhSession);
ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags,
                   ULONG ulReserved);
ULONG MAPISendMailW(LHANDLE lhSession, ULONG_PTR ulUIParam, MapiMessageW* lpMessage, FLAGS flFlags,
                    ULONG ulReserved);
ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags, ULONG ulReserved);

// Whether the library (loaded by this call if it is not yet) exports MAPISendMailW.
bool HasMAPISendMailW();

// Frees a loaded library, unless a call into it is still running; the next call loads it
// again. Never to be called under the loader lock (DllMain).
void ReleaseMapiLibrary();

}  // namespace SimpleMapi
