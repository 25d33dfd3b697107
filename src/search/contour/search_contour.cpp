/*
 * Finds the contours in a frame that match the template and turns each into a record with position
 * and angle relative to the template. ShowSearch hands a frame copy to a worker, whose search
 * prepares the image, extracts, sorts and tests the contours, and publishes the results in one
 * step under resultsLock. Draw copies them when that lock is free and paints from its own copies.
 * templateLock guards the template, its perimeter and the settings, which UpdateConfig replaces
 * from the globals while searches work on copies. isSearching keeps ShowSearch from starting a
 * second worker.
 */
#include "search/contour/search_contour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <opencv2/imgproc.hpp>

#include "core/core.h"
#include "search/search.h"

namespace {

using velk::search::closedPerimeter;
using velk::search::contourAngle;

// To-zero, white cut, opening and closing with the object's settings.
void cutAndMorph(cv::Mat& grey, const SearchContourSetting& p) {
  // Unlike the older search, kernel shape, sizes and iteration counts come from the settings.
  // Opening runs before closing, so specks vanish before gaps are filled.
  velk::search::cutGreyLevels(grey, p.ContourTozeroTreashhold, p.ContourTruncTreashhold);
  const cv::Mat open = cv::getStructuringElement(
      p.ContourKernelType, cv::Size(p.ContourOpeningKsize, p.ContourOpeningKsize));
  cv::morphologyEx(grey, grey, cv::MORPH_OPEN, open, cv::Point(-1, -1), p.ContourOpeningIter,
                   cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  const cv::Mat close = cv::getStructuringElement(
      p.ContourKernelType, cv::Size(p.ContourClosingKsize, p.ContourClosingKsize));
  cv::morphologyEx(grey, grey, cv::MORPH_CLOSE, close, cv::Point(-1, -1), p.ContourClosingIter,
                   cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
}

ContourList extractContours(cv::Mat& grey, const SearchContourSetting& p) {
  cutAndMorph(grey, p);
  // Canny replaces the grey picture by its edges, and the contours are then traced around those;
  // at 0 or below they are traced around the non-zero areas themselves.
  if (p.ContourCannyTreashhold > 0) cv::Canny(grey, grey, p.ContourCannyTreashhold, 255, 3, false);
  ContourList contours;
  cv::findContours(grey, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
  return contours;
}

// The rotated template in a window just large enough for it, black around.
cv::Mat rotatedTemplate(const cv::Mat& templ, double angle) {
  const int w = templ.cols, h = templ.rows;
  const cv::Point2f c(static_cast<float>((w - 1) * 0.5), static_cast<float>((h - 1) * 0.5));
  // The box is centred on the origin and only its size is used, so the direction in which
  // RotatedRect counts its angle does not matter here.
  const cv::Rect2f bb =
      cv::RotatedRect(cv::Point2f(0, 0), cv::Size2f(static_cast<float>(w), static_cast<float>(h)),
                      static_cast<float>(angle))
          .boundingRect2f();
  cv::Mat m = cv::getRotationMatrix2D(c, angle, 1.0);
  // Moves the template's centre to the centre of the new window. For 100 x 50 turned by 90 the
  // window is 50 x 100, so x shifts by -25 and y by 25, and the centre goes from (49.5, 24.5) to
  // (24.5, 49.5).
  m.at<double>(0, 2) += bb.width * 0.5 - w * 0.5;
  m.at<double>(1, 2) += bb.height * 0.5 - h * 0.5;
  cv::Mat rotated;
  cv::warpAffine(templ, rotated, m, cv::Size(cvRound(bb.width), cvRound(bb.height)),
                 cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  return rotated;
}

}  // namespace

bool compareContourPerimetr(ContourPoints a, ContourPoints b) {
  return closedPerimeter(a) > closedPerimeter(b);
}

SearchContour::SearchContour(std::vector<cv::Point2f> TemplateContour, SearchContourSetting Params)
    : drawData(new _COINSEARCHDATA[0]),
      TemplateContour(std::move(TemplateContour)),
      Params(Params) {
  // Read through this->, because the parameter of the same name has already been moved from.
  templatePerimeter = closedPerimeter(this->TemplateContour);
  resultsLock.create();
  templateLock.create();
}

SearchContour::~SearchContour() {
  delete[] drawData;
  resultsLock.destroy();
  templateLock.destroy();
}

// Callers work on the returned copy, so UpdateConfig can replace the settings in the middle of a
// search without mixing old and new values.
SearchContourSetting SearchContour::settingsCopy() {
  velk::platform::ScopedLock lock(templateLock);
  return Params;
}

void SearchContour::Search(cv::Mat Image) {
  // Clears the flag when the search throws as well; if it stayed set, ShowSearch would start no
  // further worker.
  struct ClearBusy {
    std::atomic<bool>& flag;
    ~ClearBusy() { flag = false; }
  } clearBusy{isSearching};
  ContourSearchPosition(Image, sizeOfArray, Data, AllContours, GoodContours);
}

// Works on the frame that ShowSearch stored in image before it started the worker.
void SearchContour::Search() { Search(image); }

ContourList SearchContour::ContourSearch(cv::Mat& Image) {
  return extractContours(Image, settingsCopy());
}

bool SearchContour::compareContoursWithTemplate(ContourPoints contour, double maxDistance) {
  try {
    std::vector<cv::Point2f> templ;
    double perimeter = 0;
    {
      // Template and perimeter are copied under one lock so that they belong together; the slower
      // shape comparison then runs without holding it.
      velk::platform::ScopedLock lock(templateLock);
      templ = TemplateContour;
      perimeter = templatePerimeter;
    }
    return velk::search::matchesTemplate(contour, templ, perimeter, calibration.Correlation_mm_px,
                                         maxDistance);
  } catch (...) {
    std::printf("Error compare Contour with template \n");
    return false;
  }
}

int SearchContour::ContourSearchPosition(const cv::Mat& Image, size_t& count,
                                         _COINSEARCHDATA*& records, ContourList& allContours,
                                         ContourList& goodContours) {
  const SearchContourSetting p = settingsCopy();
  cv::Mat grey = velk::search::greyCopy(Image);
  ContourList contours = extractContours(grey, p);
  ContourList good;
  std::vector<_COINSEARCHDATA> found;
  if (!contours.empty()) {
    // Longest perimeter first, which also fixes the order of the matches and of their records.
    std::stable_sort(contours.begin(), contours.end(), compareContourPerimetr);
    for (ContourPoints& c : contours) {
      velk::search::approximateContour(c, p.ContourQualityApprx);
      if (compareContoursWithTemplate(c, p.ContourMatchError)) good.push_back(c);
    }
    if (!good.empty()) {
      std::vector<cv::Point2f> templ;
      {
        velk::platform::ScopedLock lock(templateLock);
        templ = TemplateContour;
      }
      const double t = contourAngle(templ);
      const int method = velk::search::positionMethodOf(p.ContourAlgorithm);
      const double mmPerPx = calibration.Correlation_mm_px;
      for (const ContourPoints& g : good) {
        const cv::Point2f centre = velk::search::contourCentre(g, method);
        // The offset is converted to pixels and added along the image axes, whatever the object's
        // turn: 2 mm at 0.05 mm per pixel moves X by 40. The angle is the difference to the
        // template, so 60 against 15 gives 45.
        found.push_back({centre.x + p.ContourOffsetX_mm / mmPerPx,
                         centre.y + p.ContourOffsetY_mm / mmPerPx, 0.0, contourAngle(g) - t, 0.0});
      }
    }
  }
  size_t n = found.size();
  // The new array stays private until it is complete; with no match it has length zero and still
  // replaces the old results.
  auto* fresh = new _COINSEARCHDATA[n];
  std::copy(found.begin(), found.end(), fresh);
  if (n > 0 && p.ExtraAngle180) {
    try {
      // A second grey copy is needed because extractContours has overwritten the first.
      cv::Mat second = velk::search::greyCopy(Image);
      ExtraSearchAngleTemplate(second, templateHeader().clone(), n, fresh);
    } catch (...) {
      // Not yet published, so it has no other owner; the earlier results remain in place.
      delete[] fresh;
      throw;
    }
  }
  // Count, records and both contour lists change under one lock, so a reader holding it sees them
  // from the same search.
  velk::platform::ScopedLock lock(resultsLock);
  count = n;
  delete[] records;
  records = fresh;
  allContours = std::move(contours);
  goodContours = std::move(good);
  return 0;
}

// A minimum-area rectangle looks the same after half a turn, so the contour angle leaves two
// candidates. Each object is compared with the template picture at both, and the better one is
// kept in its record.
void SearchContour::ExtraSearchAngleTemplate(cv::Mat& grey, cv::Mat templ, size_t& count,
                                             _COINSEARCHDATA*& records) {
  const SearchContourSetting p = settingsCopy();
  for (size_t i = 0; i < count; ++i) {
    try {
      _COINSEARCHDATA& r = records[i];
      const int w = templ.cols, h = templ.rows;
      cv::Mat a = rotatedTemplate(templ, r.Angle);
      cv::Mat b = rotatedTemplate(templ, r.Angle + 180);
      cv::Mat mask = cv::Mat::zeros(a.size(), CV_8UC1);
      cv::Point2f corners[4];
      // Marks the tilted template inside its window, leaving out the black corners that would
      // distort the score. The sign is reversed because RotatedRect turns clockwise in the image
      // and getRotationMatrix2D counter-clockwise.
      cv::RotatedRect(cv::Point2f(static_cast<float>(a.cols / 2), static_cast<float>(a.rows / 2)),
                      cv::Size2f(static_cast<float>(w), static_cast<float>(h)),
                      static_cast<float>(-r.Angle))
          .points(corners);
      std::vector<cv::Point> poly;
      for (const cv::Point2f& c : corners) poly.emplace_back(cvRound(c.x), cvRound(c.y));
      cv::fillConvexPoly(mask, poly, cv::Scalar(255), cv::LINE_8);
      const int x0 = static_cast<int>(r.X - a.cols / 2);
      const int y0 = static_cast<int>(r.Y - a.rows / 2);
      // An object whose window does not fit inside the image is not compared and keeps its angle.
      if (x0 < 0 || y0 < 0 || x0 + a.cols >= grey.cols || y0 + a.rows >= grey.rows) continue;
      cv::Mat window = cv::Mat::zeros(a.size(), grey.type());
      grey(cv::Rect(x0, y0, a.cols, a.rows)).copyTo(window, mask);
      // Both templates and the window get the same grey cuts, so the scores compare like with
      // like.
      velk::search::cutGreyLevels(a, p.ContourTozeroTreashhold, p.ContourTruncTreashhold);
      velk::search::cutGreyLevels(b, p.ContourTozeroTreashhold, p.ContourTruncTreashhold);
      velk::search::cutGreyLevels(window, p.ContourTozeroTreashhold, p.ContourTruncTreashhold);
      cv::Mat score;
      // Window and template have the same size, so the score is a single value at (0, 0).
      cv::matchTemplate(window, a, score, cv::TM_CCORR_NORMED, mask);
      const double s1 = 100 * score.at<float>(0, 0);
      cv::matchTemplate(window, b, score, cv::TM_CCORR_NORMED, mask);
      const double s2 = 100 * score.at<float>(0, 0);
      // With scores of 62 and 91 an angle of 45 becomes 225; on a tie it stays. The sum is not
      // folded back, so angles above 180 can occur.
      if (s2 > s1) r.Angle += 180;
    } catch (...) {
      // Caught inside the loop, so a failure on one object leaves its angle and goes on with the
      // next.
      std::printf("Error ExtraAngle\n");
    }
  }
}

int SearchContour::Draw(cv::Mat& Image) {
  if (Image.channels() != 3) cv::cvtColor(Image, Image, cv::COLOR_GRAY2BGR);
  {
    // A running search never stalls the stream: the last copies are drawn again instead.
    velk::platform::TryLock lock(resultsLock);
    if (lock.owns()) {
      // Cloned before the old copy is freed, so drawData stays valid if the clone throws.
      _COINSEARCHDATA* copy = CloneObject(Data, sizeOfArray);
      delete[] drawData;
      drawData = copy;
      drawCount = sizeOfArray;
      drawAllContours = AllContours;
      drawGoodContours = GoodContours;
    }
  }
  const int quality = contourSetting.ContourQualityApprx;
  if (!drawAllContours.empty() && showBackground) {
    for (ContourPoints& c : drawAllContours) velk::search::approximateContour(c, quality);
    cv::drawContours(Image, drawAllContours, -1, cv::Scalar(0, 255, 255), 1, cv::LINE_8);
  }
  if (!drawGoodContours.empty()) {
    for (ContourPoints& c : drawGoodContours) velk::search::approximateContour(c, quality);
    // Any non-zero mask value selects a pixel; inside the matches 50 is added to green, stopping
    // at 255.
    cv::Mat mask = cv::Mat::zeros(Image.size(), CV_8UC1);
    cv::fillPoly(mask, drawGoodContours, cv::Scalar(1));
    cv::add(Image, cv::Scalar(0, 50, 0, 0), Image, mask);
    for (const ContourPoints& c : drawGoodContours) {
      cv::Point2f corners[4];
      cv::minAreaRect(c).points(corners);
      for (int k = 0; k < 4; ++k)
        cv::line(Image, cv::Point(cvRound(corners[k].x), cvRound(corners[k].y)),
                 cv::Point(cvRound(corners[(k + 1) % 4].x), cvRound(corners[(k + 1) % 4].y)),
                 cv::Scalar(0, 255, 0), 1, cv::LINE_8);
    }
  }
  for (size_t i = 0; i < drawCount; ++i) {
    const _COINSEARCHDATA& r = drawData[i];
    const cv::Point at(static_cast<int>(r.X), static_cast<int>(r.Y));
    cv::circle(Image, at, 3, cv::Scalar(0, 0, 150), -1);
    // Image y grows downwards, so angle 0 gives -90 degrees and a 10-pixel tick straight up, and
    // angle 90 gives one to the left.
    const double phi = -(r.Angle + 90) * 3.1415926 / 180;
    cv::line(Image, at,
             cv::Point(static_cast<int>(std::cos(phi) * 10 + r.X),
                       static_cast<int>(std::sin(phi) * 10 + r.Y)),
             cv::Scalar(0, 0, 150), 1);
  }
  return 0;
}

void SearchContour::UpdateConfig() {
  std::vector<cv::Point2f> contour;
  {
    // The two locks are taken one after the other, never nested, and the perimeter is computed
    // between them, so a search waits just for the final exchange.
    velk::platform::ScopedLock lock(CS_ContoursTemplate);
    contour = ContourTemplate;
  }
  const double perimeter = closedPerimeter(contour);
  velk::platform::ScopedLock lock(templateLock);
  TemplateContour = std::move(contour);
  templatePerimeter = perimeter;
  Params = contourSetting;
}

int SearchContour::GetAlgorithmID() { return settingsCopy().ContourAlgorithm; }

int SearchContour::ShowSearch(cv::Mat& Image) {
  if (!isSearching) {
    // Replaced only while isSearching is false, since a running worker reads it. The clone also
    // keeps the drawing below out of the searched picture.
    image = Image.clone();
    startWorker(isSearching, [this] { Search(); });
  }
  if (showBackground) {
    // Shows the prepared picture instead of the camera's, then returns to three channels so that
    // the results can be drawn in colour.
    if (Image.channels() == 3) cv::cvtColor(Image, Image, cv::COLOR_BGR2GRAY);
    cutAndMorph(Image, settingsCopy());
    cv::cvtColor(Image, Image, cv::COLOR_GRAY2BGR);
  }
  Draw(Image);
  return 0;
}

void SearchContour::printInfo() {
  // Held while printing, so a finishing search waits here before it can replace and free Data.
  velk::platform::ScopedLock lock(resultsLock);
  std::printf("Found objects: %zd \n", sizeOfArray);
  std::fflush(stdout);
  for (size_t i = 0; i < sizeOfArray; ++i)
    std::cout << "Obj" << i << " X = " << Data[i].X << " Y = " << Data[i].Y
              << " A = " << Data[i].Angle << "\n";
  std::cout << "\n\n" << std::flush;
}

void SearchContour::makeOldStyle() {
  // Keeps a search from exchanging Data and its count during the conversion.
  velk::platform::ScopedLock lock(resultsLock);
  oldStyleFromData();
}

// The search has no GPU path, so the switch has no effect.
void SearchContour::useGPU(bool) {}
