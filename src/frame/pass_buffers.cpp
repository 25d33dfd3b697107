#include "frame/pass_buffers.h"

#include <utility>

namespace velk::frame {

bool soleOwner(const cv::Mat& m) {
  // Other headers can only be taken from one that exists; with a single one left, the count
  // cannot rise behind our back.
  return m.u != nullptr && m.u->data == m.datastart && m.u->urefcount == 0 &&
         __atomic_load_n(&m.u->refcount, __ATOMIC_ACQUIRE) == 1;
}

cv::Mat PassBuffers::take(cv::Mat& spare, cv::Size size, int type) {
  cv::Mat image = std::move(spare);
  spare.release();
  if (image.size() != size || image.type() != type || !soleOwner(image)) image.release();
  image.create(size, type);
  return image;
}

void PassBuffers::giveBack(cv::Mat& spare, cv::Mat& image) {
  if (soleOwner(image))
    spare = std::move(image);
  else
    spare.release();
  image.release();
}

}  // namespace velk::frame
