# Checks that libVelk64.so (LIB) exports a folder's calls with C linkage and none of its
# internals. LIST is the folder's file naming them: `area` (for the messages), `exported` (the
# calls) and `internals` (a pattern for the names that must not be exported, after nm's type).
include(${LIST})
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
foreach(name ${exported})
  if(NOT out MATCHES "[ \n]T ${name}\n")
    message(FATAL_ERROR "${name} is not exported")
  endif()
endforeach()
if(out MATCHES "[ \n][A-Za-z] ${internals}")
  message(FATAL_ERROR "${area} internals are exported")
endif()
message(STATUS "${area} exports ok")
