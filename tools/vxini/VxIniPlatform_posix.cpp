#include "VxIniPlatform.h"

bool RegistryStoreAvailable() { return false; }

void UseBinaryStdout() {}
