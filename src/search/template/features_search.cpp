// Stand-in of the feature search: finds nothing.
#include "search/template/features_search.h"

cv::Mat FeaturesSearchAndDraw(cv::Mat Scene, cv::Mat, int, double, int&, _MYSEARCHDATA*&,
                              std::string, std::string, std::string) {
  return Scene.clone();
}
