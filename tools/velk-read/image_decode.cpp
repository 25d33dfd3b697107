// PNG, JPEG, WebP and 8-bit PGM files decoded to 8-bit grey, each with the conversion OpenCV's
// reader applies for a grey image, so velk-read reads the same pixels without the codec module.
#include "image_decode.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace velk::tools {
namespace {

using Bytes = std::vector<uint8_t>;

bool startsWith(const Bytes& b, const char* magic, size_t n, size_t at = 0) {
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

// True when a width x height image lies within the bound, else false with the reason in why.
bool withinBound(uint64_t width, uint64_t height, const ImageBound& bound, std::string& why) {
  if (width <= uint64_t(bound.maxSide) && height <= uint64_t(bound.maxSide) &&
      width * height <= uint64_t(bound.maxPixels))
    return true;
  why = std::to_string(width) + " x " + std::to_string(height) +
        " pixels, more than the bound of " + std::to_string(bound.maxPixels) + " pixels and " +
        std::to_string(bound.maxSide) + " per side";
  return false;
}

// ---- PNG ----

struct PngSource {
  const Bytes* bytes;
  size_t at;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->bytes->size() - src->at) png_error(png, "truncated file");
  std::memcpy(out, src->bytes->data() + src->at, n);
  src->at += n;
}

void quietPngWarning(png_structp, png_const_charp) {}

// libpng's message kept for the caller (libpng would print it), then back to decodePng's setjmp.
void keepPngError(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why->empty()) *why = message;
  png_longjmp(png, 1);
}

uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Fills image (allocated here) from bytes, whose header the caller has checked against the
// bound; false with libpng's message in why on an error. Only plain data lives in this frame,
// as libpng leaves it by longjmp.
bool decodePng(const Bytes& bytes, cv::Mat& image, std::string& why) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, keepPngError, quietPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource src{&bytes, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, readPngBytes);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  // 16 bits to 8, alpha dropped, palette and low-depth grey expanded, colour to grey with
  // grey = 0.299 R + 0.587 G + 0.114 B.
  if (depth == 16) png_set_strip_16(png);
  png_set_strip_alpha(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  png_set_rgb_to_gray(png, 1, 0.299, 0.587);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_channels(png, info) != 1 || png_get_bit_depth(png, info) != 8)
    png_error(png, "unexpected pixel layout");
  image.create(static_cast<int>(height), static_cast<int>(width), CV_8UC1);
  // Each row written in turn, once per interlace pass.
  for (int p = 0; p < passes; ++p)
    for (png_uint_32 r = 0; r < height; ++r) png_read_row(png, image.ptr<uint8_t>(r), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's message kept for the caller, then back to decodeJpeg's setjmp.
void leaveJpeg(j_common_ptr c) {
  auto* err = reinterpret_cast<JpegError*>(c->err);
  c->err->format_message(c, err->message);
  std::longjmp(err->jump, 1);
}
void quietJpegMessage(j_common_ptr) {}

// The EXIF orientation (1 to 8) of an APP1 segment's data, 1 when it gives none.
int exifOrientation(const uint8_t* p, size_t n) {
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
  p += 6, n -= 6;
  const bool little = p[0] == 'I' && p[1] == 'I';
  if (!little && !(p[0] == 'M' && p[1] == 'M')) return 1;
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? p[at] | p[at + 1] << 8 : p[at] << 8 | p[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  const size_t ifd = u32(4);
  if (ifd > n - 2) return 1;
  const uint32_t entries = u16(ifd);
  for (uint32_t e = 0; e < entries; ++e) {
    const size_t at = ifd + 2 + 12 * size_t(e);
    if (at > n - 12) break;
    if (u16(at) == 0x0112 && u16(at + 2) == 3) {  // orientation, a SHORT
      const uint32_t v = u16(at + 8);
      return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
  }
  return 1;
}

// Fills image and orientation from bytes; false with the reason in why on a libjpeg error, a
// CMYK file or a header that claims more than the bound (checked before any pixel memory).
// Warnings about damaged data stay quiet: the image decodes as far as libjpeg can.
bool decodeJpeg(const Bytes& bytes, const ImageBound& bound, cv::Mat& image, int& orientation,
                std::string& why) {
  jpeg_decompress_struct jpeg{};
  JpegError err{};
  jpeg.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = leaveJpeg;
  err.mgr.output_message = quietJpegMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&jpeg);
    why = std::string("damaged JPEG data: ") + err.message;
    return false;
  }
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&jpeg, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&jpeg, TRUE);
  orientation = 1;
  for (jpeg_saved_marker_ptr m = jpeg.marker_list; m && orientation == 1; m = m->next)
    orientation = exifOrientation(m->data, m->data_length);
  if (jpeg.num_components == 4 || !withinBound(jpeg.image_width, jpeg.image_height, bound, why)) {
    if (why.empty()) why = "CMYK JPEG files are not read";
    jpeg_destroy_decompress(&jpeg);
    return false;
  }
  jpeg.out_color_space = JCS_GRAYSCALE;  // libjpeg's own colour-to-grey
  jpeg.out_color_components = 1;
  jpeg_start_decompress(&jpeg);
  image.create(static_cast<int>(jpeg.output_height), static_cast<int>(jpeg.output_width), CV_8UC1);
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row = image.ptr<uint8_t>(static_cast<int>(jpeg.output_scanline));
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  return true;
}

// The picture as it is meant to be seen: EXIF orientations 2 to 8 mirror and turn it.
void applyOrientation(cv::Mat& image, int orientation) {
  if (orientation >= 5) cv::transpose(image, image);
  static constexpr int kFlip[9] = {0, 0, 1, -1, 0, 0, 1, -1, 0};
  if (orientation == 2 || orientation == 3 || orientation == 4 || orientation >= 6)
    cv::flip(image, image, kFlip[orientation]);
}

// ---- WebP ----

bool decodeWebp(const Bytes& bytes, const ImageBound& bound, cv::Mat& image, std::string& why) {
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) {
    why = "not a WebP file libwebp reads";
    return false;
  }
  if (!withinBound(uint64_t(width), uint64_t(height), bound, why)) return false;
  cv::Mat bgr(height, width, CV_8UC3);
  if (!WebPDecodeBGRInto(bytes.data(), bytes.size(), bgr.data, bgr.step * bgr.rows,
                         static_cast<int>(bgr.step))) {
    why = "damaged WebP data";
    return false;
  }
  cv::cvtColor(bgr, image, cv::COLOR_BGR2GRAY);
  return true;
}

// ---- PGM (8-bit, binary P5 or text P2) ----

// The next header number at b[at...], skipping white space and # comments; -1 when none.
long pgmNumber(const Bytes& b, size_t& at) {
  while (at < b.size()) {
    if (b[at] == '#') {
      while (at < b.size() && b[at] != '\n') ++at;
    } else if (std::isspace(b[at])) {
      ++at;
    } else {
      break;
    }
  }
  long v = -1;
  for (; at < b.size() && std::isdigit(b[at]) && v < (1L << 20); ++at)
    v = (v < 0 ? 0 : v * 10) + (b[at] - '0');
  return v;
}

bool decodePgm(const Bytes& b, const ImageBound& bound, cv::Mat& image, std::string& why) {
  size_t at = 2;
  const long width = pgmNumber(b, at), height = pgmNumber(b, at), maxval = pgmNumber(b, at);
  if (width <= 0 || height <= 0 || maxval != 255) {
    why = "not an 8-bit PGM header";
    return false;
  }
  if (!withinBound(uint64_t(width), uint64_t(height), bound, why)) return false;
  const size_t n = size_t(width) * size_t(height);
  // A binary file holds every pixel, a text one at least a digit and a space for each;
  // refused before their memory when shorter.
  const size_t least = b[1] == '5' ? n : 2 * n - 1;
  if (b.size() < at + 1 || b.size() - at - 1 < least) {
    why = "PGM pixel data cut short";
    return false;
  }
  image.create(static_cast<int>(height), static_cast<int>(width), CV_8UC1);
  if (b[1] == '5') {
    std::memcpy(image.data, b.data() + at + 1, n);  // after the one white-space byte
    return true;
  }
  for (int r = 0; r < image.rows; ++r)
    for (int c = 0; c < image.cols; ++c) {
      const long v = pgmNumber(b, at);
      if (v < 0 || v > 255) {
        why = "PGM pixel data cut short or out of range";
        image.release();
        return false;
      }
      image.at<uint8_t>(r, c) = static_cast<uint8_t>(v);
    }
  return true;
}

}  // namespace

cv::Mat readGreyImage(const std::string& file, std::string* whyOut, const ImageBound& bound) {
  std::string why;
  cv::Mat image;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      why = "no such file or not readable";
    } else {
      const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) {
        // The size from the IHDR chunk (always first) before libpng asks for anything.
        if (bytes.size() < 24 || !startsWith(bytes, "IHDR", 4, 12))
          why = "PNG file without its header chunk";
        else if (withinBound(bigEndian32(&bytes[16]), bigEndian32(&bytes[20]), bound, why) &&
                 !decodePng(bytes, image, why))
          why = "damaged PNG data" + (why.empty() ? "" : ": " + why);
      } else if (startsWith(bytes, "\xff\xd8\xff", 3)) {
        int orientation = 1;
        if (decodeJpeg(bytes, bound, image, orientation, why)) applyOrientation(image, orientation);
      } else if (startsWith(bytes, "RIFF", 4) && startsWith(bytes, "WEBP", 4, 8)) {
        decodeWebp(bytes, bound, image, why);
      } else if (startsWith(bytes, "P5", 2) || startsWith(bytes, "P2", 2)) {
        decodePgm(bytes, bound, image, why);
      } else if (bytes.empty()) {
        why = "empty file, or not a file";
      } else {
        why = "not a PNG, JPEG, WebP or 8-bit PGM file";
      }
    }
  } catch (const std::exception& e) {
    why = std::string("no room for the pixels (") + e.what() + ")";
  } catch (...) {
    why = "no room for the pixels";
  }
  if (!why.empty() || image.empty()) {
    if (why.empty()) why = "no pixels";
    if (whyOut) *whyOut = why;
    return {};
  }
  return image;
}

}  // namespace velk::tools
