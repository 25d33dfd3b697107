// What every back-end shares: link events delivered on a thread of our own, and the choice of
// the installed back-end.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/genicam/genicam.h"
#include "platform/sync.h"

namespace velk::platform::genicam {

// Kept apart from the camera and shared, so the draining thread can finish even when the camera is
// destroyed meanwhile, for instance by a callback.
struct Camera::LinkHub {
  struct Entry {
    uint64_t subscription;
    ConnectCallback callback;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
  std::deque<int32_t> pending;
  // True from the moment notifyLink decides to start a thread until drain finds nothing pending.
  // It keeps the hub to one thread at a time, which is what keeps the events in order.
  bool draining = false;

  bool stillSubscribed(const Entry& e) {
    std::lock_guard<std::mutex> hold(mutex);
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& x) {
      return x.subscription == e.subscription && x.callback == e.callback;
    });
  }

  // Runs on the layer thread until no event is left. Callbacks run without the hub's lock, so
  // they may unsubscribe (or subscribe) freely.
  static void drain(std::shared_ptr<LinkHub> hub) {
    for (;;) {
      int32_t event = 0;
      std::vector<Entry> targets;
      {
        std::lock_guard<std::mutex> hold(hub->mutex);
        // The empty test and the clearing of draining share one lock. An event pushed before it is
        // seen here; one pushed after it finds draining false and starts a new thread.
        if (hub->pending.empty()) {
          hub->draining = false;
          return;
        }
        event = hub->pending.front();
        hub->pending.pop_front();
        // A copy, since callbacks may change entries while the loop runs.
        targets = hub->entries;
      }
      ConnectArg arg{event};
      for (const Entry& e : targets) {
        // Asked again before each call: an earlier callback or another thread may have
        // unsubscribed this one since the copy was made.
        if (!hub->stillSubscribed(e)) continue;
        try {
          e.callback(&arg);
        } catch (...) {
          // A callback's failure must not stop the events of the others.
        }
      }
    }
  }
};

Camera::Camera() : hub_(std::make_shared<LinkHub>()) {}
Camera::~Camera() = default;

std::shared_ptr<EventSubscribe> Camera::createEventSubscribe() {
  return std::make_shared<EventSubscribe>(shared_from_this());
}

void Camera::notifyLink(int32_t event) {
  std::shared_ptr<LinkHub> hub = hub_;
  {
    std::lock_guard<std::mutex> hold(hub->mutex);
    // Without subscribers the event is dropped, not kept for a later one.
    if (hub->entries.empty()) return;
    hub->pending.push_back(event);
    if (hub->draining) return;
    hub->draining = true;
  }
  try {
    startDetachedThread([hub] { LinkHub::drain(hub); });
  } catch (...) {
    // No thread could be started. The event stays in pending and goes out ahead of the next one,
    // which may start a thread again because draining is reset.
    std::lock_guard<std::mutex> hold(hub->mutex);
    hub->draining = false;
  }
}

namespace {
// Gives each subscription object its own id, so two of them can register the same callback and
// remove only their own.
std::atomic<uint64_t> nextSubscription{1};
}

EventSubscribe::EventSubscribe(std::shared_ptr<Camera> camera)
    : camera_(std::move(camera)), id_(nextSubscription++) {}

EventSubscribe::~EventSubscribe() {
  if (!camera_) return;
  std::lock_guard<std::mutex> hold(camera_->hub_->mutex);
  auto& entries = camera_->hub_->entries;
  // Removes whatever this object still has subscribed, however many callbacks that is.
  entries.erase(
      std::remove_if(entries.begin(), entries.end(),
                     [&](const Camera::LinkHub::Entry& e) { return e.subscription == id_; }),
      entries.end());
}

int32_t EventSubscribe::subscribeConnectArgs(ConnectCallback callback) {
  if (!camera_ || !callback) return -1;
  std::lock_guard<std::mutex> hold(camera_->hub_->mutex);
  // Duplicates are kept: a callback subscribed twice runs twice per event and needs two
  // unsubscribes.
  camera_->hub_->entries.push_back({id_, callback});
  return 0;
}

int32_t EventSubscribe::unsubscribeConnectArgs(ConnectCallback callback) {
  if (!camera_) return -1;
  std::lock_guard<std::mutex> hold(camera_->hub_->mutex);
  auto& entries = camera_->hub_->entries;
  auto it = std::find_if(entries.begin(), entries.end(), [&](const Camera::LinkHub::Entry& e) {
    return e.subscription == id_ && e.callback == callback;
  });
  if (it == entries.end()) return -1;
  entries.erase(it);
  return 0;
}

int32_t copyNodeText(const std::string& text, char* buffer, size_t& length) {
  if (!buffer || length == 0) return -1;
  // One byte is reserved for the terminating zero. "Mono8" into 4 bytes stores "Mon", sets length
  // to 5 and answers -1; into 6 bytes it fits and answers 0.
  const size_t copied = std::min(text.size(), length - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  const bool fits = text.size() < length;
  length = text.size();
  return fits ? 0 : -1;
}

namespace {

std::mutex providerMutex;
SystemProvider installed;

}  // namespace

SystemProvider setSystemProvider(SystemProvider provider) {
  std::lock_guard<std::mutex> hold(providerMutex);
  SystemProvider previous = std::move(installed);
  installed = std::move(provider);
  return previous;
}

std::shared_ptr<System> getSystemInstance() {
  SystemProvider provider;
  {
    std::lock_guard<std::mutex> hold(providerMutex);
    // Copied so that the provider runs without the lock and may itself call setSystemProvider.
    provider = installed;
  }
  if (!provider) return aravisSystem();
  return provider();
}

}  // namespace velk::platform::genicam
