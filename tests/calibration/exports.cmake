# The calibration calls libVelk64.so exports with C linkage, and its internals (read by
# cmake/check_exports.cmake).
set(area "calibration")
set(exported HomoSize PerspectiveSet PerspectiveSetF DistorsionSet DistorsionSet_Charuco
             DistorsionSet_Manual)
set(internals "Chess|DistframeSearch|Manual_Dist_set|ChessDetect|NewSearchDistThread|RunAndSave")
string(APPEND internals "|runCalibration|Calc_Point|PointCalculator|Homograph|ResetHomo")
set(internals "(${internals})\n")
