// Replacing the stream search object while a frame pass or its worker still uses it.
#include <chrono>
#include <future>
#include <thread>

#include "search/circle/search_circle.h"
#include "search_fixture.h"

namespace {

using namespace std::chrono_literals;
using velk::test::SearchTest;

// A stream search whose worker waits until the test lets it finish.
class HeldSearch : public SearchCommon {
 public:
  HeldSearch(std::atomic<bool>& destroyed, std::shared_future<void> release)
      : destroyed_(destroyed), release_(std::move(release)) {}
  ~HeldSearch() override { destroyed_ = true; }

  void Search(cv::Mat) override {}
  void Search() override {
    started.set_value();
    release_.wait();
    // Touches the object's own state after the host has replaced it.
    sizeOfArray = 0;
  }
  void UpdateConfig() override {}
  int ShowSearch(cv::Mat&) override {
    startWorker(busy, [this] { Search(); });
    return 0;
  }
  void printInfo() override {}
  void makeOldStyle() override {}
  void useGPU(bool) override {}

  std::promise<void> started;
  std::atomic<bool> busy{false};

 private:
  std::atomic<bool>& destroyed_;
  std::shared_future<void> release_;
};

class StreamObjectTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    velk::platform::setSleepHook([](int) {});
  }
  void TearDown() override {
    EXPECT_TRUE(velk::platform::waitWorkersIdle(10s));
    SearchTest::TearDown();
  }
};

TEST_F(StreamObjectTest, ReplacedObjectOutlivesItsWorker) {
  std::atomic<bool> destroyed{false};
  std::promise<void> release;
  auto held = std::make_shared<HeldSearch>(destroyed, release.get_future().share());
  std::future<void> started = held->started.get_future();
  SearchforShow.store(held);
  ShowSearch = true;
  held.reset();

  {
    // One frame pass: loads the object, starts its worker, lets go.
    std::shared_ptr<SearchCommon> pass = SearchforShow.load();
    cv::Mat frame(24, 32, CV_8UC3, cv::Scalar::all(0));
    pass->ShowSearch(frame);
  }
  ASSERT_EQ(started.wait_for(10s), std::future_status::ready);

  useNewSearchType(1);
  // The circle class answers its algorithm code, not its class.
  EXPECT_NE(dynamic_cast<SearchCircle*>(SearchforShow.load().get()), nullptr);
  EXPECT_FALSE(destroyed) << "the worker still runs on the replaced object";

  release.set_value();
  ASSERT_TRUE(velk::platform::waitWorkersIdle(10s));
  EXPECT_TRUE(destroyed);
}

TEST_F(StreamObjectTest, ReplacedObjectOutlivesTheFramePassHoldingIt) {
  std::atomic<bool> destroyed{false};
  std::promise<void> release;
  release.set_value();
  SearchforShow.store(std::make_shared<HeldSearch>(destroyed, release.get_future().share()));
  std::shared_ptr<SearchCommon> pass = SearchforShow.load();
  ASSERT_EQ(ShowSearchInStream(true), ReturnCode::Ok);
  EXPECT_NE(SearchforShow.load(), pass);
  EXPECT_FALSE(destroyed);
  pass.reset();
  EXPECT_TRUE(destroyed);
}

// The frame pass draws with every class while the host switches classes, refreshes the
// configuration and replaces the template; each worker finishes on the object it started on.
TEST_F(StreamObjectTest, FramePassesAndHostSwitchesRunTogether) {
  useSearchAll = true;
  {
    velk::platform::ScopedLock lock(Protect_TemplImg);
    TemplImg = pattern(16, 12);
  }
  ASSERT_EQ(ShowSearchInStream(true), ReturnCode::Ok);
  std::atomic<bool> hostDone{false};
  std::thread framePass([&] {
    cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(10, 20, 30));
    for (int i = 0; i < 2000 && !(hostDone && i > 200); ++i) {
      std::shared_ptr<SearchCommon> object = SearchforShow.load();
      object->ShowSearch(frame);
      object->Draw(frame);
    }
  });
  for (int i = 0; i < 150; ++i) {
    useNewSearchType(i % 3);
    UpdateSearchForShow();
    ShowBackground(i % 2 == 0);
    if (i % 10 == 0) {
      velk::platform::ScopedLock lock(Protect_TemplImg);
      TemplImg = pattern(16 + i % 7, 12);
    }
  }
  hostDone = true;
  framePass.join();
  EXPECT_TRUE(velk::platform::waitWorkersIdle(10s));
  EXPECT_TRUE(ShowSearch);
}

}  // namespace
