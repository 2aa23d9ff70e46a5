# The two classes the DLL hands out. The registration, the Windows 11 package manifest and the
# installer rows (tools/vxwxs, built natively) all take them from here, so the native build
# configures VxIdentity.h too.
set(VX_HANDLER_CLSID "6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14")
set(VX_COMMAND_CLSID "4F2C8D17-9B3A-4E61-A7D5-2C0E8B9F6A31")
configure_file("${PROJECT_SOURCE_DIR}/shell/VxIdentity.h.in" "${PROJECT_BINARY_DIR}/shell/VxIdentity.h" @ONLY)
# The same for the scripts, which source it from the build tree they use (vx_identity in
# scripts/lib.sh): in registry text form, as regsvr32 and comprobe take them.
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/shell/VxIdentity.sh" @ONLY CONTENT
"# Written by CMake from cmake/VxIdentity.cmake.
VX_HANDLER_CLSID='{@VX_HANDLER_CLSID@}'
VX_COMMAND_CLSID='{@VX_COMMAND_CLSID@}'
")
