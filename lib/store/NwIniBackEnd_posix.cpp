// Without a Windows registry the store has file mode only: switching registry mode on is
// refused, and the store goes on with its tree.
#include "NwIniBackEnd.h"

TNwIniBackEndPtr NewRegistryBackEnd(const TNwIniBackEndState&) {
  throw ENwIniError("Registry mode is not available on this platform.");
}
