// HRESULTs by name, as vxhost prints the answers of the calls it makes.
#pragma once

#include <windows.h>

#include <string>

// The name of a known code, else its number.
std::string HResultText(HRESULT hr);
// "S_OK" or "0x80004005 E_FAIL": the number whenever it is not plain S_OK or S_FALSE.
std::string Shown(HRESULT hr);
