# cmake -DMAP=VxShell.map -P CheckDllMap.cmake
# The DLL's link map names no object it must leave out: the store's file formats, the float
# digits of the runtime and the demangler of its verbose terminate handler.
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "no link map ${MAP}")
endif()
file(READ "${MAP}" map)
set(left_out NwIniFileIo.cpp.obj NwIniText.cpp.obj NwIniBinary.cpp.obj NwIniSaveBuffer.cpp.obj
             NwIniSource.cpp.obj NwIniLoadIndex.cpp.obj NwFloatText.cpp.obj floating_to_chars.o cp-demangle.o)
set(found)
foreach(object IN LISTS left_out)
  string(FIND "${map}" "(${object})" at)
  if(NOT at EQUAL -1)
    list(APPEND found ${object})
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "the DLL links ${found}")
endif()
