# Checks that libVelk64.so exports every code-reading call with C linkage.
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
foreach(name ReloadLibraryDM ExitLibraryDM SearchData FoundCodeValue SearchArrayOfCodes
             SearchArrayOfCodesC_v2 VerificationCodes ShowCodesInStream ShowStatisticofCodes
             ShowTargetOfCodes TargetOfCodes GetDepthScan SetDepthScan GetScanSetting
             SetScanSetting CPS_ CPL_ CodeVariants)
  if(NOT out MATCHES "[ \n]T ${name}\n")
    message(FATAL_ERROR "${name} is not exported")
  endif()
endforeach()
if(out MATCHES "[ \n][A-Za-z] (LoadCodeSet|SaveCodeSet|OptCodeOn|depthOfSearch)\n")
  message(FATAL_ERROR "code-reading internals are exported")
endif()
message(STATUS "code exports ok")
