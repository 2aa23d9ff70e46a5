# vxhost's command line, under Wine: what it refuses (exit code 2, before any COM call) and
# its help, which names the build's class identifiers as defaults.
#   cmake -DVXHOST=exe -DEMULATOR=a|b -DHANDLER={GUID} -DCOMMAND={GUID} -P vxhost_options_test.cmake
cmake_minimum_required(VERSION 3.20)

string(REPLACE "|" ";" EMU "${EMULATOR}")

# Each case: its arguments (joined by "|"), the exit code and a text the output must hold,
# separated by "@@".
set(cases
  "--help@@0@@--clsid {GUID}      handler class (default ${HANDLER})"
  "--help@@0@@--command-clsid {GUID}  the command class (default ${COMMAND})"
  "--bogus@@2@@vxhost: unknown option --bogus"
  "--first|x@@2@@vxhost: --first needs a valid value"
  "--flags|nosuchflag@@2@@vxhost: --flags needs a valid value"
  "--clsid|{not-a-guid}@@2@@vxhost: --clsid needs a valid value"
  "--cch|65537@@2@@vxhost: --cch needs a valid value"
  # The buffer's size, Cch + 1, would wrap to nothing.
  "--cch|4294967295@@2@@vxhost: --cch needs a valid value"
  "--modern|--verb|x@@2@@--verb and --picture belong to the classic menu"
)

set(failed FALSE)
foreach(case IN LISTS cases)
  string(REGEX MATCH "^(.*)@@([0-9]+)@@(.*)$" fields "${case}")
  string(REPLACE "|" ";" args "${CMAKE_MATCH_1}")
  set(want_rc "${CMAKE_MATCH_2}")
  set(want_text "${CMAKE_MATCH_3}")
  execute_process(COMMAND ${EMU} "${VXHOST}" ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "${want_text}" at)
  if(NOT rc EQUAL want_rc OR at EQUAL -1)
    string(REPLACE ";" " " shown "${args}")
    message(SEND_ERROR "vxhost ${shown}: exit ${rc}, wanted ${want_rc} and \"${want_text}\"\n${out}${err}")
    set(failed TRUE)
  endif()
endforeach()
if(NOT failed)
  message(STATUS "${CMAKE_CURRENT_LIST_FILE}: all cases as expected")
endif()
