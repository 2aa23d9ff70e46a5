// VxShell.dll: the module's entry points are its exports (VxShell.def); the module
// itself is described in VxModule.h.
#pragma once

#include "VxModule.h"
