# Runs velk-read on IMAGE, whose header claims more pixels than the decoding bound: exit 2,
# nothing on stdout, and one line on stderr that names the bound.
execute_process(COMMAND ${TOOL} --only qr ${IMAGE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines count)
if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT count EQUAL 1 OR NOT err MATCHES "more than the bound")
  message(FATAL_ERROR "velk-read on an oversize image: exit ${rc}, output '${out}', error '${err}'")
endif()
