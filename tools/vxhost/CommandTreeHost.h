// The Windows 11 menu: the command class taken straight from the DLL's DllGetClassObject, as
// a package's COM catalog does, its command tree printed and optionally one command invoked.
#pragma once

#include "HostOptions.h"

// The exit code of vxhost (see vxhost.cpp).
int RunCommandTree(const TOptions& o);
