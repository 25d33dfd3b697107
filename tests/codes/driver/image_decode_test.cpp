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

// The picture's PNG or JPEG with the header's size changed to width x height (the pixel data
// stays that of the small picture, as in a hand-made hostile file).
std::vector<uint8_t> claimingSize(const char* extension, uint32_t width, uint32_t height) {
  std::vector<uint8_t> b;
  cv::imencode(extension, colourPicture(), b);
  if (extension == std::string(".png")) {
    for (int k = 0; k < 4; ++k) {  // IHDR's width and height, big-endian, at 16 and 20
      b[16 + k] = uint8_t(width >> (24 - 8 * k));
      b[20 + k] = uint8_t(height >> (24 - 8 * k));
    }
    return b;
  }
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {  // SOF0: height then width, 16 bits each
      b[i + 5] = uint8_t(height >> 8), b[i + 6] = uint8_t(height);
      b[i + 7] = uint8_t(width >> 8), b[i + 8] = uint8_t(width);
      break;
    }
  return b;
}

// A header claiming more than the bound is refused with the size in the reason, before any
// pixel memory (a terabyte here); the bound is a setting, and a file within it still reads.
TEST(VelkReadImageDecode, HeadersClaimingMoreThanTheBoundAreRefused) {
  velk::test::TempFolder folder;
  const std::string pgmHeader = "P5 20000 20000 255\n";
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
      {"terabyte.png", claimingSize(".png", 1000000, 1000000)},
      {"wide.png", claimingSize(".png", 70000, 10)},
      {"square.jpg", claimingSize(".jpg", 20000, 20000)},
      {"square.pgm", std::vector<uint8_t>(pgmHeader.begin(), pgmHeader.end())},
  };
  for (const auto& [name, bytes] : files) {
    writeBytes(folder.file(name), bytes);
    std::string why;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(readGreyImage(folder.file(name), &why).empty()) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    EXPECT_NE(why.find("more than the bound"), std::string::npos) << name << ": " << why;
  }
  const std::string file = folder.file("small.png");
  ASSERT_TRUE(cv::imwrite(file, colourPicture()));  // 37 x 23
  std::string why;
  EXPECT_TRUE(readGreyImage(file, &why, {.maxPixels = 37 * 23 - 1}).empty());
  EXPECT_NE(why.find("37 x 23"), std::string::npos) << why;
  EXPECT_TRUE(readGreyImage(file, &why, {.maxSide = 36}).empty());
  EXPECT_FALSE(readGreyImage(file, &why, {.maxPixels = 37 * 23, .maxSide = 37}).empty());
}

// Damaged data gives the decoder's reason in one line and nothing printed by the libraries;
// a JPEG whose scan data is damaged decodes as far as libjpeg can, as OpenCV's reader does.
TEST(VelkReadImageDecode, DamagedDataGivesOneReasonAndNoLibraryPrint) {
  velk::test::TempFolder folder;
  std::vector<uint8_t> png, jpeg;
  cv::imencode(".png", colourPicture(), png);
  cv::imencode(".jpg", colourPicture(), jpeg);
  std::vector<uint8_t> cutPng(png.begin(), png.begin() + png.size() / 2);
  std::vector<uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + jpeg.size() * 3 / 4);
  std::vector<uint8_t> noHeaderJpeg = {0xFF, 0xD8, 0xFF, 0xD9};
  for (size_t i = png.size() / 2; i < png.size() / 2 + 16; ++i) png[i] ^= 0x5A;
  for (size_t i = jpeg.size() * 3 / 4; i < jpeg.size() * 3 / 4 + 16; ++i) jpeg[i] ^= 0x5A;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;  // null: the file decodes
  };
  const std::vector<Case> cases = {
      {"cut.png", cutPng, "damaged PNG data: "},
      {"flipped.png", png, "damaged PNG data: "},
      {"header-only.jpg", noHeaderJpeg, "damaged JPEG data: "},
      {"cut.jpg", cutJpeg, nullptr},
      {"flipped.jpg", jpeg, nullptr},
  };
  for (const Case& c : cases) {
    const std::string file = folder.file(c.name);
    writeBytes(file, c.bytes);
    std::string why;
    testing::internal::CaptureStderr();
    const cv::Mat got = readGreyImage(file, &why);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    if (c.reason) {
      EXPECT_TRUE(got.empty()) << c.name;
      EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.name << ": " << why;
      EXPECT_EQ(why.find('\n'), std::string::npos) << c.name;
    } else {
      testing::internal::CaptureStderr();
      const cv::Mat expected = cv::imread(file, cv::IMREAD_GRAYSCALE);
      testing::internal::GetCapturedStderr();
      ASSERT_EQ(got.size(), expected.size()) << c.name;
      EXPECT_EQ(cv::countNonZero(got != expected), 0) << c.name;
    }
  }
}

}  // namespace
