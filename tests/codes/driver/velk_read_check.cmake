# Runs velk-read on IMAGE (in a fresh data folder) and on a missing file; checks the output
# and the exit codes.
set(folder ${CMAKE_CURRENT_BINARY_DIR}/velk-read-data)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${TOOL} --data ${folder} --depth 3 ${IMAGE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "velk-read: exit ${rc}, output '${out}'")
endif()
execute_process(COMMAND ${TOOL} --data ${folder} --only qr ${IMAGE} ${folder}/missing.png
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
if(NOT rc EQUAL 2 OR NOT out STREQUAL "")
  message(FATAL_ERROR "velk-read with a missing file: exit ${rc}, output '${out}'")
endif()
