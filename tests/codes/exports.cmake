# The code-reading calls libVelk64.so exports with C linkage, and its internals (read by
# cmake/check_exports.cmake).
set(area "code-reading")
set(exported ReloadLibraryDM ExitLibraryDM SearchData FoundCodeValue SearchArrayOfCodes
             SearchArrayOfCodesC_v2 VerificationCodes ShowCodesInStream ShowStatisticofCodes
             ShowTargetOfCodes TargetOfCodes GetDepthScan SetDepthScan GetScanSetting
             SetScanSetting CPS_ CPL_ CodeVariants)
set(internals "(LoadCodeSet|SaveCodeSet|OptCodeOn|depthOfSearch)\n")
