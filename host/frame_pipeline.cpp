#include "host/frame_pipeline.h"

#include <sched.h>
#include <xxh_x86dispatch.h>

#include <algorithm>
#include <utility>

namespace zenoflux {

namespace {

// Frames in flight for each worker: enough that none waits while the
// emulated PC makes the next frames.
constexpr int SlotsPerWorker = 4;
// Frames waiting before sleeping workers are woken.
constexpr uint64_t WakeEvery = 8;

}  // namespace

int FramePipeline::DefaultWorkers() {
  // Six keep up with the emulated PC (a frame's picture and hash take about
  // four times as long as the PC takes to make it); more only make the
  // adding thread wait longer for memory and for wake-ups (a whole trace run
  // took a quarter longer with fourteen than with six).
  // The processors counted are those the program may run on (its affinity,
  // as taskset or a container's share of the machine sets it), not all of
  // the machine's.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                             ? CPU_COUNT(&allowed)
                             : int(std::thread::hardware_concurrency());
  return std::clamp(processors - 1, 1, 6);
}

FramePipeline::FramePipeline(int workers, bool hash, Make make, Deliver deliver)
    : hash_(hash), make_(std::move(make)), deliver_(std::move(deliver)) {
  workers = std::max(workers, 1);
  slots_.resize(size_t(workers) * SlotsPerWorker);
  threads_.reserve(size_t(workers));
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

FramePipeline::~FramePipeline() { Stop(); }

void FramePipeline::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void FramePipeline::Add(const Frame& frame) {
  if (failed_) return;
  DeliverDone(false);
  // Wait for a free place: the oldest frame in flight must be delivered.
  while (added_ - delivered_ == slots_.size()) DeliverDone(true);
  Slot& slot = slots_[added_ % slots_.size()];
  Job& job = slot.job;
  job.frame = frame;
  job.reused = havePrevious_ && frame.pictureVersion == previous_.pictureVersion &&
               frame.startAddress == previous_.startAddress && frame.mode == previous_.mode &&
               frame.width == previous_.width && frame.height == previous_.height;
  previous_ = frame;
  previous_.picture = {};
  havePrevious_ = true;
  // The adapter goes on: a picture to be made takes its own copy, a reused
  // one none.
  if (job.reused) {
    job.frame.picture = {};
  } else {
    job.frame.Keep(copies_);
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.state = job.reused ? Slot::State::Done : Slot::State::Waiting;
    ++added_;
    // A sleeping worker is woken when a few frames wait, which spares a
    // wake-up for every frame: a worker goes on while there are frames, and
    // another joins in when they pile up again.
    if (!job.reused) ++waiting_;
    wake = sleeping_ > 0 && waiting_ >= WakeEvery;
  }
  if (wake) work_.notify_one();
}

void FramePipeline::Work() {
  std::vector<uint8_t> rgb;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) return;
    // The oldest frame no worker has taken, skipping those that need none.
    while (taken_ < added_ && slots_[taken_ % slots_.size()].state != Slot::State::Waiting) ++taken_;
    if (taken_ == added_) {
      ++sleeping_;
      work_.wait(lock);
      --sleeping_;
      continue;
    }
    Slot& slot = slots_[taken_++ % slots_.size()];
    slot.state = Slot::State::Working;
    --waiting_;
    lock.unlock();
    Job& job = slot.job;
    rgb.resize(job.frame.picture.RgbBytes());
    job.frame.ToRgb(rgb.data());
    if (hash_) job.hash = XXH3_64bits_dispatch(rgb.data(), rgb.size());
    if (make_) make_(job, rgb.data(), job.product);
    lock.lock();
    slot.state = Slot::State::Done;
    done_.notify_all();
  }
}

void FramePipeline::DeliverDone(bool wait) {
  while (!failed_ && delivered_ < added_) {
    Slot& slot = slots_[delivered_ % slots_.size()];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (slot.state != Slot::State::Done) {
        if (!wait) return;
        if (waiting_ > 0) work_.notify_all();
        done_.wait(lock, [&] { return slot.state == Slot::State::Done; });
      }
    }
    Job& job = slot.job;
    if (job.reused) {
      job.hash = lastHash_;
      std::swap(job.product, lastProduct_);
    }
    try {
      deliver_(job);
    } catch (...) {
      failed_ = true;
      throw;
    }
    // The product of a frame computed stays as the last one, and its slot
    // takes the one it replaces, to be written over; a reused frame's slot
    // gets its own back.
    if (!job.reused) lastHash_ = job.hash;
    std::swap(job.product, lastProduct_);
    std::lock_guard<std::mutex> lock(mutex_);
    slot.state = Slot::State::Free;
    ++delivered_;
    taken_ = std::max(taken_, delivered_);
    wait = false;
  }
}

void FramePipeline::Flush() {
  while (!failed_ && delivered_ < added_) DeliverDone(true);
}

}  // namespace zenoflux
