#include "renderahead.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace tamrixprint {

using unidrv::PageGeometry;
using unidrv::PageRaster;
using unidrv::PageSource;

namespace {

bool SameGeometry(const PageGeometry& a, const PageGeometry& b) {
  return a.dpi == b.dpi && a.paperWidth == b.paperWidth && a.paperHeight == b.paperHeight && a.colour == b.colour &&
         a.grey == b.grey && a.mono == b.mono && a.cornerX == b.cornerX && a.cornerY == b.cornerY &&
         unidrv::SameHalftone(a.halftone, b.halftone);
}

// Blocks the asynchronous signals in the calling thread for the life of the object, so
// that threads started meanwhile never take them; faults stay deliverable.
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked() {
    sigset_t set;
    sigfillset(&set);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~AsyncSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

class RenderAheadSource final : public PageSource {
 public:
  RenderAheadSource(std::vector<std::unique_ptr<PageSource>> sources, unsigned queuePages)
      : sources_(std::move(sources)), count_(sources_.front()->PageCount()), slots_(std::max(queuePages, 1u)) {}
  ~RenderAheadSource() override { Stop(); }
  RenderAheadSource(const RenderAheadSource&) = delete;
  RenderAheadSource& operator=(const RenderAheadSource&) = delete;

  uint32_t PageCount() const override { return count_; }

  bool RenderPage(uint32_t index, const PageGeometry& geometry, PageRaster* page, std::string* error) override {
    if (index >= count_) {
      *error = "no such page";
      return false;
    }
    if (workers_.empty() || index != nextToHand_ || !SameGeometry(geometry, geometry_)) {
      Stop();
      Start(index, geometry);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    rendered_.wait(lock, [&] { return slot.state == Slot::kDone; });
    const bool ok = slot.ok;
    // The job's previous page goes back into the slot, to be drawn over by a later page.
    if (ok)
      std::swap(*page, slot.page);
    else
      *error = std::move(slot.error);
    slot.state = Slot::kFree;
    ++nextToHand_;
    lock.unlock();
    taken_.notify_all();
    return ok;
  }

 private:
  struct Slot {
    enum State { kFree, kRendering, kDone } state = kFree;
    bool ok = false;
    PageRaster page;
    std::string error;
  };

  void Start(uint32_t from, const PageGeometry& geometry) {
    geometry_ = geometry;
    nextToHand_ = nextToRender_ = from;
    stopping_ = false;
    for (Slot& s : slots_) s.state = Slot::kFree;
    const AsyncSignalsBlocked blocked;
    for (auto& source : sources_) workers_.emplace_back([this, s = source.get()] { Work(*s); });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    taken_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  void Work(PageSource& source) {
    for (;;) {
      uint32_t index = 0;
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A page is taken only while its slot is free: at most slots_.size() pages ahead
        // of the one the job asks for next.
        taken_.wait(lock, [&] {
          return stopping_ || nextToRender_ >= count_ || nextToRender_ < nextToHand_ + slots_.size();
        });
        if (stopping_ || nextToRender_ >= count_) return;
        index = nextToRender_++;
        slot = &slots_[index % slots_.size()];
        slot->state = Slot::kRendering;
      }
      std::string error;
      const bool ok = source.RenderPage(index, geometry_, &slot->page, &error);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->ok = ok;
        slot->error = std::move(error);
        slot->state = Slot::kDone;
      }
      rendered_.notify_all();
    }
  }

  std::vector<std::unique_ptr<PageSource>> sources_;  // one a thread
  const uint32_t count_;
  std::vector<Slot> slots_;  // page i in slot i % size
  std::vector<std::thread> workers_;
  PageGeometry geometry_;
  std::mutex mutex_;
  std::condition_variable rendered_, taken_;
  bool stopping_ = false;
  uint32_t nextToHand_ = 0;    // the page the job takes next
  uint32_t nextToRender_ = 0;  // the page a thread takes next
};

}  // namespace

// A thread holds a page being drawn (poppler's 8-bit page with its coverage) and one in
// the queue: about 100 MB for Letter at 600 dpi, so eight keep a job within a gigabyte.
constexpr unsigned kMostRenderThreads = 8;

unsigned DefaultRenderThreads() {
  if (const char* text = std::getenv("TAMRIX_RENDER_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1 && n <= 64) return static_cast<unsigned>(n);
  }
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostRenderThreads);
}

std::unique_ptr<PageSource> RenderAhead(std::unique_ptr<PageSource> document, DocumentOpener open, unsigned threads,
                                        unsigned queuePages) {
  if (threads <= 1 || document->PageCount() <= 1) return document;
  std::vector<std::unique_ptr<PageSource>> sources;
  sources.push_back(std::move(document));
  // A copy that cannot be opened (the file changed meanwhile) only means fewer threads.
  std::string error;
  for (unsigned i = 1; i < std::min(threads, sources.front()->PageCount()) && open; ++i)
    if (std::unique_ptr<PageSource> copy = open(&error); copy && copy->PageCount() == sources.front()->PageCount())
      sources.push_back(std::move(copy));
  if (sources.size() == 1) return std::move(sources.front());
  return std::make_unique<RenderAheadSource>(std::move(sources), queuePages);
}

}  // namespace tamrixprint
