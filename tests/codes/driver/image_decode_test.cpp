// velk-read's image decoding gives the grey pixels OpenCV's reader gives, for every layout of
// the formats it reads, and nothing for files it cannot read.
#include "image_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

using velk::tools::readGreyImage;

// Not square, so a turn shows; colour channels differ, so the grey weights show.
cv::Mat colourPicture() {
  cv::Mat m(23, 37, CV_8UC3);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c)
      m.at<cv::Vec3b>(r, c) = cv::Vec3b(uint8_t(7 * c), uint8_t(11 * r), uint8_t(3 * (r ^ c)));
  return m;
}

void writeBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A JPEG of the picture carrying an EXIF orientation, in the given byte order.
std::vector<uint8_t> jpegWithOrientation(const cv::Mat& picture, int orientation, bool little) {
  std::vector<uint8_t> jpeg;
  cv::imencode(".jpg", picture, jpeg);
  auto u16 = [&](std::vector<uint8_t>& v, uint32_t x) {
    if (little)
      v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
    else
      v.insert(v.end(), {uint8_t(x >> 8), uint8_t(x)});
  };
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  exif.insert(exif.end(), little ? std::initializer_list<uint8_t>{'I', 'I'}
                                 : std::initializer_list<uint8_t>{'M', 'M'});
  u16(exif, 42);
  little ? (u16(exif, 8), u16(exif, 0)) : (u16(exif, 0), u16(exif, 8));  // IFD0 at 8
  u16(exif, 1);                                                          // one entry
  u16(exif, 0x0112), u16(exif, 3),
      little ? (u16(exif, 1), u16(exif, 0)) : (u16(exif, 0), u16(exif, 1));
  u16(exif, uint32_t(orientation)), u16(exif, 0);
  exif.insert(exif.end(), {0, 0, 0, 0});  // no next IFD
  std::vector<uint8_t> segment = {0xFF, 0xE1, uint8_t((exif.size() + 2) >> 8),
                                  uint8_t(exif.size() + 2)};
  segment.insert(segment.end(), exif.begin(), exif.end());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());  // right after SOI
  return jpeg;
}

TEST(VelkReadImageDecode, SamePixelsAsOpenCvForEveryLayout) {
  velk::test::TempFolder folder;
  const cv::Mat colour = colourPicture();
  cv::Mat grey, bgra, wide, wideColour;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(colour, bgra, cv::COLOR_BGR2BGRA);
  for (int r = 0; r < bgra.rows; ++r) bgra.at<cv::Vec4b>(r, r % bgra.cols)[3] = 0;
  grey.convertTo(wide, CV_16U, 257.0, 3.0);
  colour.convertTo(wideColour, CV_16U, 251.0);
  struct Case {
    const char* name;
    cv::Mat image;
    std::vector<int> params;
  };
  const std::vector<Case> written = {
      {"grey.png", grey, {}},
      {"colour.png", colour, {}},
      {"alpha.png", bgra, {}},
      {"wide.png", wide, {}},
      {"wide-colour.png", wideColour, {}},
      {"bilevel.png", grey > 100, {cv::IMWRITE_PNG_BILEVEL, 1}},
      {"grey.jpg", grey, {}},
      {"colour.jpg", colour, {cv::IMWRITE_JPEG_QUALITY, 80}},
      {"progressive.jpg", colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
      {"lossless.webp", colour, {cv::IMWRITE_WEBP_QUALITY, 101}},
      {"lossy.webp", colour, {cv::IMWRITE_WEBP_QUALITY, 60}},
      {"alpha.webp", bgra, {cv::IMWRITE_WEBP_QUALITY, 101}},
      {"binary.pgm", grey, {cv::IMWRITE_PXM_BINARY, 1}},
      {"text.pgm", grey, {cv::IMWRITE_PXM_BINARY, 0}},
  };
  std::vector<std::string> files;
  for (const Case& c : written) {
    files.push_back(folder.file(c.name));
    ASSERT_TRUE(cv::imwrite(files.back(), c.image, c.params)) << c.name;
  }
  for (bool little : {true, false})
    for (int orientation = 1; orientation <= 8; ++orientation) {
      files.push_back(
          folder.file("turned" + std::to_string(orientation) + (little ? "ii" : "mm") + ".jpg"));
      writeBytes(files.back(), jpegWithOrientation(colour, orientation, little));
    }
  for (const std::string& file : files) {
    const cv::Mat expected = cv::imread(file, cv::IMREAD_GRAYSCALE);
    const cv::Mat got = readGreyImage(file);
    ASSERT_FALSE(expected.empty()) << file;
    ASSERT_EQ(got.type(), CV_8UC1) << file;
    ASSERT_EQ(got.size(), expected.size()) << file;
    EXPECT_EQ(cv::countNonZero(got != expected), 0) << file;
  }
}

TEST(VelkReadImageDecode, UnreadableFilesGiveNothing) {
  velk::test::TempFolder folder;
  std::vector<uint8_t> png;
  cv::imencode(".png", colourPicture(), png);
  png.resize(png.size() / 2);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
      {"empty.png", {}},
      {"text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
      {"truncated.png", png},
      {"png-magic-only.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}},
      {"jpeg-magic-only.jpg", {0xFF, 0xD8, 0xFF}},
      {"webp-header-only.webp", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}},
      {"short.pgm", {'P', '5', ' ', '4', ' ', '4', ' ', '2', '5', '5', '\n', 1, 2, 3}},
      {"sixteen-bit.pgm", {'P', '5', ' ', '1', ' ', '1', ' ', '6', '5', '5', '3', '5', '\n', 1, 2}},
      {"huge.pgm", {'P', '2', ' ', '9', '9', '9', '9', '9', '9', '9', '9', '9', ' ', '1'}},
  };
  for (const auto& [name, bytes] : files) {
    writeBytes(folder.file(name), bytes);
    EXPECT_TRUE(readGreyImage(folder.file(name)).empty()) << name;
  }
  EXPECT_TRUE(readGreyImage(folder.file("missing.png")).empty());
  EXPECT_TRUE(readGreyImage(folder.path()).empty());  // a folder
}

}  // namespace
