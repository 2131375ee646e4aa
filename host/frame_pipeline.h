// Frames made into pictures on worker threads while the emulated PC runs on.
// Each frame's picture is copied out of the adapter when the frame ends
// (only the part of display memory it reads), or, when nothing it is made of
// has changed since the frame before, that frame's results are used again;
// a frame that shows the same memory in other colours shares its copy.
// Workers turn the copy into RGB24 and do the outputs' work on it (the
// trace's hash, the video's scaling and colour conversion); the results come
// back on the thread that adds the frames, in frame order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/frame.h"

namespace zenoflux {

class FramePipeline {
 public:
  // One frame on its way through.
  struct Job {
    Frame frame;          // its picture kept (a copy shared with the frames that show the same memory)
    bool reused = false;  // the same picture as the frame before: nothing was computed
    uint64_t hash = 0;    // XXH3-64 of the RGB24 picture, when asked for
    // What an output keeps of the frame, made on the worker (the video's
    // picture); for a reused frame, the one of the frame it repeats.
    std::shared_ptr<void> product;
  };
  // Runs on a worker with the frame's RGB24 picture: fills `job.product`
  // (which may hold what an earlier frame left there, to be written over).
  using Make = std::function<void(Job& job, const uint8_t* rgb, std::shared_ptr<void>& product)>;
  // Runs on the adding thread for each frame in order.
  using Deliver = std::function<void(const Job& job)>;

  // `workers` threads (at least 1); `hash` asks for each picture's hash.
  FramePipeline(int workers, bool hash, Make make, Deliver deliver);
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // Takes a frame while its callback runs; delivers the frames that are done,
  // waiting for the oldest when every place is taken. An exception from
  // `deliver` comes out here or from Flush; the frames after it are dropped.
  void Add(const Frame& frame);
  // Waits for every frame added and delivers them.
  void Flush();

  // Worker threads for a host: one fewer than its processors, from one to six.
  static int DefaultWorkers();
  int workers() const { return int(threads_.size()); }

 private:
  struct alignas(64) Slot {
    Job job;
    enum class State { Free, Waiting, Working, Done } state = State::Free;
  };
  void Work();
  void DeliverDone(bool wait);
  void Stop();

  // Set when the pipeline is made, then only read.
  const bool hash_;
  Make make_;
  Deliver deliver_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;

  // The adding thread's own, written with every frame.
  uint64_t delivered_ = 0;  // jobs delivered
  bool failed_ = false;     // a delivery failed: nothing more is delivered
  bool havePrevious_ = false;
  Frame previous_{};  // without its picture
  // Copies of display memory, free again once no job holds them.
  PictureCopies copies_;
  // What the last frame delivered produced, for frames that repeat it.
  uint64_t lastHash_ = 0;
  std::shared_ptr<void> lastProduct_;

  // What the threads share, under the lock, and the two condition variables
  // each on cache lines of their own: were the adding thread's own fields
  // on one of those lines, its writes with every frame would take the line
  // from the workers that wait, wake and count on it, and how often threads
  // then slept on the lock depended on where the pipeline happened to lie
  // in memory (a whole trace run took a tenth longer at one place in a
  // cache line than at the three others).
  static constexpr size_t CacheLine = 64;
  alignas(CacheLine) std::mutex mutex_;
  uint64_t added_ = 0;  // jobs added so far; job k lives in slot k % size
  uint64_t taken_ = 0;  // jobs a worker has taken
  bool stopping_ = false;
  uint64_t waiting_ = 0;  // frames added that no worker has taken
  int sleeping_ = 0;      // workers waiting for frames
  alignas(CacheLine) std::condition_variable work_;
  alignas(CacheLine) std::condition_variable done_;  // the last line of the pipeline, its own
};

}  // namespace zenoflux
