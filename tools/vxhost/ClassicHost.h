// The classic menu: the registered handler created through COM as Explorer creates it
// (IShellExtInit, IContextMenu), its menu printed and optionally one item invoked.
#pragma once

#include "HostOptions.h"

// The exit code of vxhost (see vxhost.cpp).
int RunClassic(const TOptions& o);
