#include "VxIniPlatform.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

bool RegistryStoreAvailable() { return true; }

void UseBinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }
