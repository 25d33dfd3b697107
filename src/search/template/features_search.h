// Feature-point matching of the template with a homography (older generation).
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <string>
#include <vector>

#include "api/velk_search.h"

// The detector and descriptor extractor, created on first use by the kind named then and
// reused until the template load discards them. Guarded by Protect_KeyPoints1_search.
extern cv::Ptr<cv::Feature2D> FeatureDetect;
extern cv::Ptr<cv::Feature2D> FeatureSearch;
// The template's keypoints and descriptors; guarded by Protect_KeyPoints1_search.
extern std::vector<cv::KeyPoint> kpts1;
extern cv::Mat desc1;
// The last scene's state; guarded by Protect_KeyPoints1_search as well.
extern std::vector<cv::KeyPoint> kpts2;
extern cv::Mat desc2;
extern std::vector<cv::DMatch> matches;
extern std::vector<cv::Point2f> objCorners;
extern std::vector<cv::Point2f> sceneCorners;
// The outline of the last found object (written under Protect_SearchObject_Show), its
// published copy and the stream's drawing copy.
extern std::vector<cv::Point2f> SearchFeaturesSquere;
extern std::vector<cv::Point2f> SearchFeaturesSquereShow;
extern std::vector<cv::Point2f> SearchFeaturesSquereDraw;

// Detects keypoints by the detector name and describes them by the descriptor name; unknown
// names leave kpts or desc as they were. Descriptors that cannot describe throw.
void detect_and_compute(std::string Detector, std::string type, cv::Mat& img,
                        std::vector<cv::KeyPoint>& kpts, cv::Mat& desc);
// Matches template descriptors (desc1) against scene descriptors (desc2) with "bf" or "knn",
// sorted by distance and pruned to at most MaxSize and 50; true when more than 3 remain.
bool match(std::string type, cv::Mat& desc1, cv::Mat& desc2, size_t& MaxSize,
           std::vector<cv::DMatch>& matches);
// Appends at most one record to Searchpoints and sizeOfArray; returns a clone of the scene.
cv::Mat FeaturesSearchAndDraw(cv::Mat Scene, cv::Mat Temple, int match_method, double level,
                              int& sizeOfArray, _MYSEARCHDATA*& Searchpoints,
                              std::string Detect_tyoe, std::string Decs_tyoe,
                              std::string match_tyoe);
// False for a mirrored, badly scaled or strongly perspective homography (3 x 3, double).
bool niceHomography(cv::Mat H);
// x, y, z in degrees of a 3 x 3 rotation matrix (double).
cv::Vec3f rotationMatrixToEulerAngles(cv::Mat& R);
