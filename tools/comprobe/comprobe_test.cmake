# comprobe on servers in install folders of every kind, under Wine:
#   cmake -DCOMPROBE=exe -DDLL=dll -DEMULATOR=a|b -DWORK=dir [-DREG_VIEW=/reg:64] -P comprobe_test.cmake
# A class of the test's own points at a copy of the DLL; the DLL answers
# CLASS_E_CLASSNOTAVAILABLE for it, which comprobe counts as reached once the module is
# loaded from exactly the registered path. Run with a UTF-8 locale: Wine then maps the
# Unix names of the folders exactly.
cmake_minimum_required(VERSION 3.20)

string(REPLACE "|" ";" EMU "${EMULATOR}")
set(clsid "{D7A3C2E1-5B4F-4A8E-9C6D-1F2E3A4B5C6D}")
set(key "HKCR\\CLSID\\${clsid}\\InprocServer32")
file(REMOVE_RECURSE "${WORK}")
get_filename_component(dll_name "${DLL}" NAME)

set(failed FALSE)
foreach(folder "Vaultrix Files" "Дмитрий" "文件夹")
  set(dir "${WORK}/${folder}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY "${DLL}" DESTINATION "${dir}")
  string(REPLACE "/" "\\" server "Z:${dir}/${dll_name}")
  execute_process(COMMAND ${EMU} reg add "${key}" /ve /d "${server}" /f ${REG_VIEW}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${folder}: reg add failed (${rc}): ${err}")
    set(failed TRUE)
    continue()
  endif()
  execute_process(COMMAND ${EMU} "${COMPROBE}" "${clsid}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  execute_process(COMMAND ${EMU} reg delete "HKCR\\CLSID\\${clsid}" /f ${REG_VIEW} OUTPUT_QUIET ERROR_QUIET)
  string(FIND "${out}" "(default)      = ${server}\n" shown)
  string(FIND "${out}" "${server} loaded in this process: yes" loaded)
  if(NOT rc EQUAL 0 OR shown EQUAL -1 OR loaded EQUAL -1)
    message(SEND_ERROR "${folder}: comprobe exit ${rc}, wanted 0 and ${server} loaded\n${out}${err}")
    set(failed TRUE)
  endif()
endforeach()
if(NOT failed)
  file(REMOVE_RECURSE "${WORK}")
endif()
