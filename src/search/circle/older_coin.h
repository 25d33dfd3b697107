// The older, free-function coin search: its four finders, their wrappers and the stream
// overlay's state.
#pragma once

#include <atomic>
#include <opencv2/core.hpp>

#include "core/core.h"
#include "search/circle/circle_finders.h"

// The overlay's last coin (guarded by CS_CoinsData; radius 0 = none), the grey frame copy its
// worker searches (written only while no worker runs) and whether the worker runs.
extern cv::Point2d CoinCenter;
extern double CoinRadius;
extern cv::Mat CoinSearchImageTemp;
extern std::atomic<bool> isCoinSearchNow;

// The older finders. Each works on a deep copy of a grey image with the levels of the settings
// (the process-wide CoinSettings by default) and writes its debug images to the current
// directory. Smoothing is left to the callers.
FoundCircle SearchCircleHough(cv::Mat image, const SearchCoinSettings& settings = CoinSettings);
FoundCircle SearchCircleLine(cv::Mat image, const SearchCoinSettings& settings = CoinSettings);
FoundCircle SearchCircleCounter(cv::Mat image, const SearchCoinSettings& settings = CoinSettings);
FoundCircle SearchCircleCounterLine(cv::Mat image,
                                    const SearchCoinSettings& settings = CoinSettings);
// The centre correction of the older finders: the same as the class search's.
void AfterSearch(const cv::Mat& image, float& x, float& y);

// The wrappers: a circle of radius 1 or more is a find. Each prints its found or not-found
// line and stores the circle (0, 0, 0 for none) into X, Y, R under CS_CoinsData.
bool CoinSearch(cv::Mat& image, double& X, double& Y, double& R,
                const SearchCoinSettings& settings = CoinSettings);
bool CoinSearchC(cv::Mat& image, double& X, double& Y, double& R,
                 const SearchCoinSettings& settings = CoinSettings);
bool CoinSearchLine(cv::Mat& image, double& X, double& Y, double& R,
                    const SearchCoinSettings& settings = CoinSettings);
bool CoinSearchCLine(cv::Mat& image, double& X, double& Y, double& R,
                     const SearchCoinSettings& settings = CoinSettings);
// The wrapper CoinAlgorithm chooses: 1 CoinSearchC, 2 CoinSearchLine, 3 CoinSearchCLine, any
// other value CoinSearch.
bool olderCoinSearch(cv::Mat& image, double& X, double& Y, double& R,
                     const SearchCoinSettings& settings = CoinSettings);

// What a wrapper reports for the circle a finder gave (algorithm as CoinAlgorithmType).
bool reportCoin(CoinAlgorithmType algorithm, const FoundCircle& circle, double& X, double& Y,
                double& R);

// The overlay's worker body; the argument is not read. Always 0.
uint32_t SearchCoinforDraw(void* param);
