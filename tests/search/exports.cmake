# The search calls libVelk64.so exports with C linkage, and its internals (read by
# cmake/check_exports.cmake).
set(area "search")
set(exported useNewSearch useNewSearchType usedNewSearchType ShowSearchInStream ShowCoinInStream
             ShowContourInStream UpdateSearchConfig UpdateSearchForShow ShowBackground
             useAccelerateGPU TakeSearchSetting GetSearchSetting TakeMatAndSearch LoadAndSearch
             SearchAll_in_Frame FoundObjectsValue SearchArrayOfStructs SearchArrayOfStructsC
             TakeTemplate LoadTemplate CopyTemplate FSize TakeMatAndMakeTemplate SearchTemplate
             OpenCoinTemplate SearhSetting SearhSettingWithCallback OpenContourSettings
             ShowLineInStream rotateLineInStream ShowLineSettingsInStream blackLineInStream
             whiteLineInStream FocusValue FocusValueArea FocusShowV3 ShowFocus
             CreateTemplateContour ContourSearchXY_Frame
             SearchCoinFrame SearchCoinMyFrame SearchCoinAngle SearchCoinAngleMyFrame)
set(internals "SearchforShow|SearchOld|TemplImg|buildSearchObject|AddObject|isLineSearch")
string(APPEND internals "|ContourSearchXY[^_]|contoursChooser|ContoursForDraw|ShowAdvancedContour")
string(APPEND internals "|SideLine|isLineSettingsShow|LineBlack|LineWhite|FocusValueAll|FocusValueCenter")
string(APPEND internals "|CoinCenter|CoinRadius|CoinSearchImageTemp|isCoinSearchNow|MakeTemplatewithAngle")
string(APPEND internals "|SearchCircleHough|CoinSearch[^A]|Search_and_draw_coins|SearchCoinforDraw")
set(internals "(${internals})")
