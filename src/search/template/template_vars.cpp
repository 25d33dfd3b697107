#include "search/template/template_vars.h"

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <system_error>

#include "platform/fs.h"
#include "search/search.h"
#include "search/template/rotated_match.h"
#include "search/template/rotation_angles.h"

namespace {

namespace stdfs = std::filesystem;
using velk::platform::joinPath;

void makeFolder(const std::string& folder) {
  std::error_code ec;
  stdfs::create_directory(folder, ec);
  if (ec) throw stdfs::filesystem_error("TemplateVars", folder, ec);
}

void writeImage(const std::string& file, const cv::Mat& image) {
  if (!cv::imwrite(file, image)) throw std::runtime_error("cannot write " + file);
}

}  // namespace

std::string rotatedTemplateFile(const std::string& dataFolder, float angle) {
  return joinPath(dataFolder, "TemplateVars/Template/Template" + angleText(angle) + ".jpg");
}

std::string rotatedMaskFile(const std::string& dataFolder, float angle) {
  return joinPath(dataFolder, "TemplateVars/Mask/Mask" + angleText(angle) + ".jpg");
}

void writeRotatedSet(const cv::Mat& templ, const std::string& dataFolder, float range, float step) {
  makeFolder(joinPath(dataFolder, "TemplateVars"));
  makeFolder(joinPath(dataFolder, "TemplateVars/Mask"));
  makeFolder(joinPath(dataFolder, "TemplateVars/Template"));
  RotationAngles angles(range, step, true);
  for (float a; angles.next(a);) {
    cv::Mat rotated, mask;
    if (!rotatedTemplate(templ, a, rotated, mask))
      throw std::runtime_error("template cannot be rotated");
    // The unrotated template covers its whole box.
    if (mask.empty()) mask = cv::Mat(rotated.size(), CV_8UC1, cv::Scalar(255));
    writeImage(rotatedTemplateFile(dataFolder, a), rotated);
    writeImage(rotatedMaskFile(dataFolder, a), mask);
  }
}

bool readRotatedPair(const std::string& dataFolder, float angle, cv::Mat& templ, cv::Mat& mask) {
  const std::string templFile = rotatedTemplateFile(dataFolder, angle);
  const std::string maskFile = rotatedMaskFile(dataFolder, angle);
  if (!velk::platform::fileExists(templFile) || !velk::platform::fileExists(maskFile)) return false;
  templ = cv::imread(templFile, cv::IMREAD_GRAYSCALE);
  mask = cv::imread(maskFile, cv::IMREAD_GRAYSCALE);
  // JPEG rings around the mask's edge; as it is, every faint ring pixel would count as
  // template and pull the black corners of the rotated box into the match.
  if (!mask.empty()) cv::threshold(mask, mask, 127, 255, cv::THRESH_BINARY);
  // A pair that does not belong together is as unusable as a missing one.
  return !templ.empty() && !mask.empty() && templ.size() == mask.size();
}

void ClearTemplateData(std::string PathToFile) {
  std::error_code ec;
  // Only this one folder of the data folder goes; a link in it is removed as a link.
  velk::platform::removeTreeNoFollow(joinPath(PathToFile, "TemplateVars"), ec);
  if (ec)
    throw stdfs::filesystem_error("ClearTemplateData", joinPath(PathToFile, "TemplateVars"), ec);
}
