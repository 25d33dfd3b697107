# One static library per source folder; all of them are linked whole into libVelk64.so.
set_property(GLOBAL PROPERTY VELK_MODULES "")

# velk_module(NAME SOURCES... [DEPS lib...])
function(velk_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VELK_MODULES ${name})
endfunction()

# velk_test(NAME LABELS "top;sub" SOURCES... DEPS...)
# One GoogleTest binary per test folder; every test gets the folder labels.
function(velk_test name)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # A suite of the subsystems (not of a reader alone) runs them wired as the library wires them.
  set(subsystems velk_core velk_camera velk_gige velk_coaxpress velk_frame velk_calibration
                 velk_search velk_codes velk_ui velk_library)
  foreach(dep ${ARG_DEPS})
    if(dep IN_LIST subsystems)
      target_link_libraries(${name} PRIVATE velk_wired)
      break()
    endif()
  endforeach()
  # A list passed through the discovery keeps only its first label, so every label is set on the
  # test folder, whose tests all belong to this binary.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  if(VELK_SANITIZE STREQUAL "thread")
    # Allocations and frees made inside uninstrumented OpenCV (its TBB workers fill keypoint
    # lists and matrices the caller frees) are ignored: TBB's hand-over is invisible to the tool.
    gtest_discover_tests(
      ${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp ignore_noninstrumented_modules=1")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
