/*
 * Turns an HRESULT into text by a linear search of one constant table, with eight hexadecimal
 * digits from Hex as the fallback. Shown builds on HResultText and puts the number before the
 * name, except for S_OK and S_FALSE.
 */
#include "HResultNames.h"

#include "HostConsole.h"

namespace {

struct THResultName {
  HRESULT Code;
  const char* Name;
};
constexpr THResultName HResultNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_PENDING, "E_PENDING"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)"},
};

}  // namespace

std::string HResultText(HRESULT hr) {
  for (const THResultName& Row : HResultNames)
    if (Row.Code == hr) return Row.Name;
  return Hex(static_cast<unsigned long>(hr));
}
std::string Shown(HRESULT hr) {
  if (hr == S_OK || hr == S_FALSE) return HResultText(hr);
  const std::string Name = HResultText(hr);
  const std::string Number = Hex(static_cast<unsigned long>(hr));
  // For a code outside the table HResultText has already given the number, so both strings are
  // equal and it is printed once. E_POINTER gives "0x80004003 E_POINTER".
  return Name == Number ? Number : Number + " " + Name;
}
