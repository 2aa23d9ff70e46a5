// What differs between the Windows build of vxini and the others.
#pragma once

// The registry store exists only in the Windows build.
bool RegistryStoreAvailable();
// Standard output without newline translation, so both builds print the same bytes.
void UseBinaryStdout();
