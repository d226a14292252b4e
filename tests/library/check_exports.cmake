# Fails unless the shared library's dynamic symbol table holds exactly the C interface.
set(expected
  alignControl caculatePolarData closeDev getAlignAdcData getAlignRet getConnStatus
  getDevVersion getLevel getLevelRange getRealSpeed getSerialNum getSingleData getStkData
  getTargetSpeed openDev openLog releaseDev scanAndOpenDev setLevel setOffset
  setTargetSpeed setWaveLen startSample stopSample)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  string(REPLACE ";" " " got "${exported}")
  message(FATAL_ERROR "exported symbols differ from the C interface:\n${got}")
endif()
list(LENGTH exported count)
message(STATUS "${count} exports, all of the C interface")
