# Checks that libVelk64.so exports every search call with C linkage.
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
foreach(name useNewSearch useNewSearchType usedNewSearchType ShowSearchInStream ShowCoinInStream
             ShowContourInStream UpdateSearchConfig UpdateSearchForShow ShowBackground
             useAccelerateGPU TakeSearchSetting GetSearchSetting TakeMatAndSearch LoadAndSearch
             SearchAll_in_Frame FoundObjectsValue SearchArrayOfStructs SearchArrayOfStructsC
             TakeTemplate LoadTemplate CopyTemplate FSize TakeMatAndMakeTemplate SearchTemplate
             OpenCoinTemplate SearhSetting SearhSettingWithCallback OpenContourSettings
             ShowLineInStream rotateLineInStream ShowLineSettingsInStream blackLineInStream
             whiteLineInStream FocusValue FocusValueArea FocusShowV3 ShowFocus
             CreateTemplateContour ContourSearchXY_Frame
             SearchCoinFrame SearchCoinMyFrame SearchCoinAngle SearchCoinAngleMyFrame)
  if(NOT out MATCHES "[ \n]T ${name}\n")
    message(FATAL_ERROR "${name} is not exported")
  endif()
endforeach()
set(internals "SearchforShow|SearchOld|TemplImg|buildSearchObject|AddObject|isLineSearch")
string(APPEND internals "|ContourSearchXY[^_]|contoursChooser|ContoursForDraw|ShowAdvancedContour")
string(APPEND internals "|SideLine|isLineSettingsShow|LineBlack|LineWhite|FocusValueAll|FocusValueCenter")
string(APPEND internals "|CoinCenter|CoinRadius|CoinSearchImageTemp|isCoinSearchNow|MakeTemplatewithAngle")
string(APPEND internals "|SearchCircleHough|CoinSearch[^A]|Search_and_draw_coins|SearchCoinforDraw")
if(out MATCHES "[ \n][A-Za-z] (${internals})")
  message(FATAL_ERROR "search internals are exported")
endif()
message(STATUS "search exports ok")
