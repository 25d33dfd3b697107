// velk-calib board chess COLSxROWS --square PX OUT.png
//   writes a printable chessboard of COLSxROWS inner corners, squares of PX pixels.
// velk-calib board charuco COLSxROWS --square PX OUT.png
//   writes a printable ChArUco board of COLSxROWS squares (DICT_7X7_1000), squares of PX pixels.
// velk-calib chess COLSxROWS [--gige] [--views N] FILE...
//   calibrates the lens from board images through the chessboard worker, one take per file,
//   and prints the model; exit 1 when it did not calibrate.
// velk-calib charuco COLSxROWS [--gige] [--views N] FILE...
//   the same with a ChArUco board of COLSxROWS squares.
// velk-calib chess|charuco COLSxROWS --tick [--views N] [--picture P.png] 'DIR/view%02d.png'
//   the image sequence becomes a virtual USB camera, ticked as the distortion dialog ticks it
//   with a take request per tick; --picture keeps the last picture.
// velk-calib perspective --size WxH --corners ax,ay,bx,by,cx,cy,dx,dy [--grid N] [--square MM]
//   fits the perspective homography of the four corners and prints it with the scale.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "api/velk_camera.h"
#include "calibration/calibration.h"
#include "camera/camera.h"

namespace {

using velk::calibration::shared;

int usage() {
  std::fprintf(stderr,
               "usage: velk-calib board chess COLSxROWS --square PX OUT.png\n"
               "       velk-calib board charuco COLSxROWS --square PX OUT.png\n"
               "       velk-calib chess|charuco COLSxROWS [--gige] [--views N] FILE...\n"
               "       velk-calib chess|charuco COLSxROWS --tick [--views N] [--picture P.png] "
               "SEQUENCE\n"
               "       velk-calib perspective --size WxH --corners ax,ay,bx,by,cx,cy,dx,dy "
               "[--grid N] [--square MM]\n");
  return 2;
}

bool parseSize(const std::string& text, cv::Size& size) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w <= 0 || h <= 0)
    return false;
  size = {w, h};
  return true;
}

bool parseNumbers(const std::string& text, std::vector<double>& out) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    out.push_back(std::strtod(item.c_str(), &end));
    if (item.empty() || *end != '\0') return false;
  }
  return true;
}

enum class Board { Chess, Charuco };

// The ChArUco board as the ChArUco dialog builds it: default detector, dictionary and lengths.
bool setUpCharuco(cv::Size squares) {
  calibration.Nunber_X = squares.width;
  calibration.Nunber_Y = squares.height;
  velk::calibration::setUpCharucoDetector();
  velk::calibration::CreateBoard();
  return bool(Charuco.charucoBoard);
}

int board(Board kind, int argc, char** argv) {
  cv::Size inner;
  int square = 0;
  std::string out;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--square" && i + 1 < argc)
      square = std::atoi(argv[++i]);
    else if (inner.area() == 0 && parseSize(arg, inner))
      continue;
    else if (out.empty() && arg.rfind("--", 0) != 0)
      out = arg;
    else
      return usage();
  }
  if (inner.width < 2 || inner.height < 2 || square <= 0 || square > 1000 || out.empty())
    return usage();
  cv::Mat image;
  if (kind == Board::Charuco) {
    if (!setUpCharuco(inner)) return 1;
    // A white margin of half a square around the squares.
    Charuco.charucoBoard->draw(cv::Size((inner.width + 1) * square, (inner.height + 1) * square),
                               image, square / 2, 1);
  } else {
    // The squares and a white margin of one square around them.
    const int cols = inner.width + 1, rows = inner.height + 1;
    image = cv::Mat((rows + 2) * square, (cols + 2) * square, CV_8UC1, cv::Scalar(255));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        if ((r + c) % 2 == 0)
          image(cv::Rect((c + 1) * square, (r + 1) * square, square, square)).setTo(0);
  }
  if (!cv::imwrite(out, image)) {
    std::printf("cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("board %dx%d, squares %d px: %s (%d x %d)\n", inner.width, inner.height, square,
              out.c_str(), image.cols, image.rows);
  return 0;
}

// Prints the published model; exit status 0 when undistortion is on.
int printLens() {
  const auto lens = velk::calibration::lensCorrection();
  std::printf("views %d\n", int(shared(calibration.FramesTaken).load()));
  std::printf("rms %.4f\n", shared(calibration.Error).load());
  const cv::Mat k = lens.cameraMatrix.empty() ? cv::Mat::eye(3, 3, CV_64F) : lens.cameraMatrix;
  std::printf("fx %.3f fy %.3f cx %.3f cy %.3f\n", k.at<double>(0, 0), k.at<double>(1, 1),
              k.at<double>(0, 2), k.at<double>(1, 2));
  std::printf("coefficients");
  for (int i = 0; i < int(lens.distCoeffs.total()); ++i)
    std::printf(" %.6g", lens.distCoeffs.at<double>(i));
  std::printf("\nDist_enable %d\n", lens.enabled ? 1 : 0);
  return lens.enabled ? 0 : 1;
}

// One take request on one image file's frame. False when the chessboard worker did not run.
bool takeFromImage(Board kind, const cv::Mat& image) {
  shared(calibration.TakePoints).store(true);
  if (kind == Board::Charuco) {
    cv::Mat shown = image.clone();
    CharucoDetect(shown);
    return true;
  }
  return velk::calibration::startChessSearch(image) &&
         velk::platform::waitWorkersIdle(std::chrono::minutes(2));
}

int calibrateFiles(Board kind, int views, const std::vector<std::string>& files) {
  cv::Size frameSize;
  for (const auto& file : files) {
    const cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
    if (image.empty()) {
      std::printf("%s: not an image\n", file.c_str());
      continue;
    }
    if (frameSize.area() == 0) {
      frameSize = image.size();
      cameraSetting.WidthFrame = frameSize.width;
      cameraSetting.HeightFrame = frameSize.height;
    } else if (image.size() != frameSize) {
      std::printf("%s: %d x %d, not the frame size %d x %d\n", file.c_str(), image.cols, image.rows,
                  frameSize.width, frameSize.height);
      continue;
    }
    const int before = shared(calibration.FramesTaken).load();
    if (!takeFromImage(kind, image)) {
      std::printf("%s: the chessboard worker did not run\n", file.c_str());
      return 1;
    }
    const int taken = shared(calibration.FramesTaken).load();
    if (taken == before)
      std::printf("%s: no board\n", file.c_str());
    else
      std::printf("%s: view %d\n", file.c_str(), taken);
    if (taken >= views && velk::calibration::lensCorrection().enabled) break;
  }
  return printLens();
}

// The sequence as a virtual USB camera, ticked once per frame with a take request, waiting for
// the chessboard worker between ticks; stops once the lens is calibrated.
int calibrateTicks(Board kind, const std::string& sequence, const std::string& picture) {
  cv::VideoCapture probe(sequence, cv::CAP_IMAGES);
  const int frames = probe.isOpened() ? int(probe.get(cv::CAP_PROP_FRAME_COUNT)) : 0;
  probe.release();
  if (frames <= 0) {
    std::printf("%s: no images\n", sequence.c_str());
    return 1;
  }
  const std::string name = "velk-calib";
  setenv("VELK_VIRTUAL_CAMERAS", (name + "=" + sequence).c_str(), 1);
  USB_Camera_enabled = true;
  GigE_Camera_enabled = false;
  CXP_Camera_enabled = false;
  LoadListCamUSB();
  const auto found = std::find(CameraNameUSB.begin(), CameraNameUSB.end(), name);
  if (found == CameraNameUSB.end()) {
    std::printf("%s: no virtual camera\n", sequence.c_str());
    return 1;
  }
  cameraSetting.cameraType = CameraType::USB;
  cameraSetting.cameraIndex = CameraIdUSB[size_t(found - CameraNameUSB.begin())];
  CurrentCameraNameUSB = name;
  if (initializationCam() != 0 || StartCam() != ReturnCode::Ok) {
    std::printf("%s: the camera did not start\n", sequence.c_str());
    return 1;
  }

  cv::Mat last;
  for (int i = 0; i < frames; ++i) {
    shared(calibration.TakePoints).store(true);
    last = DistFrame().clone();
    if (kind == Board::Chess) velk::platform::waitWorkersIdle(std::chrono::minutes(2));
    std::printf("tick %d: views %d\n", i + 1, int(shared(calibration.FramesTaken).load()));
    if (velk::calibration::lensCorrection().enabled) break;
  }
  StopCam();
  velk::calibration::closeDistortionDialog();
  if (!picture.empty() && !cv::imwrite(picture, last))
    std::printf("cannot write %s\n", picture.c_str());
  return printLens();
}

int calibrate(Board kind, int argc, char** argv) {
  cv::Size size;
  bool gige = false, ticks = false;
  int views = 10;
  std::string picture;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--gige")
      gige = true;
    else if (arg == "--tick")
      ticks = true;
    else if (arg == "--views" && i + 1 < argc)
      views = std::atoi(argv[++i]);
    else if (arg == "--picture" && i + 1 < argc)
      picture = argv[++i];
    else if (size.area() == 0 && parseSize(arg, size))
      continue;
    else if (arg.rfind("--", 0) != 0)
      files.push_back(arg);
    else
      return usage();
  }
  if (size.area() == 0 || views <= 0 || files.empty() || (ticks && files.size() != 1) ||
      (!picture.empty() && !ticks))
    return usage();

  cameraSetting.cameraType = gige ? CameraType::GigE : CameraType::USB;
  calibration.Nunber_X = size.width;
  calibration.Nunber_Y = size.height;
  if (kind == Board::Charuco) {
    if (!setUpCharuco(size)) return 1;
    velk::calibration::loadCharucoDialog();
  } else {
    velk::calibration::loadChessDialog();
  }
  calibration.N_Frame = views;
  if (ticks) return calibrateTicks(kind, files[0], picture);
  return calibrateFiles(kind, views, files);
}

int perspective(int argc, char** argv) {
  cv::Size size;
  std::vector<double> corners;
  int grid = 5;
  double square = 100;
  for (int i = 0; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    bool ok = true;
    if (arg == "--size")
      ok = parseSize(value, size);
    else if (arg == "--corners")
      ok = parseNumbers(value, corners) && corners.size() == 8;
    else if (arg == "--grid")
      grid = std::atoi(value.c_str());
    else if (arg == "--square")
      square = std::strtod(value.c_str(), nullptr);
    else
      ok = false;
    if (!ok) return usage();
  }
  if (argc % 2 != 0 || size.area() == 0 || corners.size() != 8 || square <= 0) return usage();

  cameraSetting.WidthFrame = size.width;
  cameraSetting.HeightFrame = size.height;
  calibration.SquareLenght = square;
  PerspectiveParam& p = TempParam;
  p.PointA = {corners[0], corners[1]};
  p.PointB = {corners[2], corners[3]};
  p.PointC = {corners[4], corners[5]};
  p.PointD = {corners[6], corners[7]};
  p.GridSize = grid;
  p.over_size_x = 0;
  p.over_size_y = 0;
  p.Homograph = cv::Mat();
  Calc_Point();
  Homograph(true, size.width, size.height);
  if (p.Homograph.empty()) {
    std::printf("no homography\n");
    return 1;
  }
  std::printf("H\n");
  for (int r = 0; r < 3; ++r)
    std::printf("  %.9g %.9g %.9g\n", p.Homograph.at<double>(r, 0), p.Homograph.at<double>(r, 1),
                p.Homograph.at<double>(r, 2));
  std::vector<cv::Point2d> picked{p.PointA, p.PointB, p.PointC, p.PointD}, mapped;
  cv::perspectiveTransform(picked, mapped, p.Homograph);
  const char* names = "ABCD";
  for (int i = 0; i < 4; ++i)
    std::printf("%c (%.2f, %.2f) -> (%.2f, %.2f)\n", names[i], picked[i].x, picked[i].y,
                mapped[i].x, mapped[i].y);
  std::printf("scale %.6g mm/px\n", calibration.Correlation_mm_px);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  try {
    const std::string kind = argc > 2 ? argv[2] : "";
    if (command == "board" && (kind == "chess" || kind == "charuco"))
      return board(kind == "chess" ? Board::Chess : Board::Charuco, argc - 3, argv + 3);
    if (command == "chess") return calibrate(Board::Chess, argc - 2, argv + 2);
    if (command == "charuco") return calibrate(Board::Charuco, argc - 2, argv + 2);
    if (command == "perspective") return perspective(argc - 2, argv + 2);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
  return usage();
}
