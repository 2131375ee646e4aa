// A video of the show: H.264 in .mp4 or .mkv, chosen by the file's ending,
// one picture size for both modes, every frame lasting exactly its period.
//
// Times are counted in scan lines (800 clock ticks, 4/125875 s), in which both
// frame periods are whole: 449 lines at 70 Hz, 525 at 60 Hz. The .mp4 file
// keeps them exactly (track and movie time scale 125875 per second, no
// B-frames, so no reordering delay or edit list); .mkv counts milliseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/options.h"
#include "host/scale.h"
#include "machine/frame.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;

namespace zenoflux {

// The time of one scan line: 4/125875 s.
inline constexpr int LineTimeNum = 4;
inline constexpr int LineTimeDen = 125875;

// A frame as the encoder takes it: Y'CbCr 4:2:0 at the video's size.
struct VideoPicture;

class Recorder {
 public:
  // Opens the file; throws OutputError when it cannot.
  Recorder(const std::string& path, Size size);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Encodes one frame (its RGB24 picture at the frame's own size).
  void Add(const Frame& frame, const uint8_t* rgb);
  // The same in two steps, so that the scaling and colour conversion can be
  // done on other threads while the encoder works: Prepare fills `picture`
  // (made when empty, else written over) from the RGB24 picture of a frame
  // `width` x `height`, with a scaler of the calling thread's own; it may run
  // on any thread. Encode hands a prepared picture to the encoder as the
  // frame `frame`.
  void Prepare(const uint8_t* rgb, int width, int height, SharpScaler& scaler,
               std::shared_ptr<VideoPicture>& picture) const;
  void Encode(const Frame& frame, VideoPicture& picture);
  // Flushes the encoder and completes the file; throws OutputError.
  void Finish();

  uint64_t frames() const { return frames_; }
  // The scan lines the frames so far last.
  uint64_t lines() const { return lines_; }

 private:
  void Send(const Frame& frame, AVFrame* picture);
  void Drain(bool flushing);
  void Fail(const std::string& what, int code);
  void Close();

  std::string path_;
  Size size_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool headerWritten_ = false;
  bool finished_ = false;
  SharpScaler scaler_;
  std::deque<std::pair<int64_t, int64_t>> durations_;  // (pts, lines) of frames in the encoder
  uint64_t frames_ = 0;
  uint64_t lines_ = 0;
};

}  // namespace zenoflux
