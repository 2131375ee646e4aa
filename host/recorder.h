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
#include "player/crt_look.h"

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
  // Opens the file; throws OutputError when it cannot. Frames are drawn at
  // `size` with `look` (auto drawing the monitor in the modes the size has
  // room for, the sharp picture in the others).
  Recorder(const std::string& path, Size size, Look look = Look{LookName::Sharp});
  // A video that was not finished is removed: it would not play.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Encodes one frame (its RGB24 picture at the frame's own size).
  void Add(const Frame& frame, const uint8_t* rgb);
  // The same in two steps, so that the scaling and colour conversion can be
  // done on other threads while the encoder works: Prepare fills `picture`
  // (made when empty, else written over) from the RGB24 picture of a frame
  // `width` x `height`, with a scaler of the calling thread's own; it may run
  // on any thread (the monitor's look is drawn with one of the thread's own
  // too). Encode hands a prepared picture to the encoder as the
  // frame `frame`.
  void Prepare(const uint8_t* rgb, int width, int height, SharpScaler& scaler,
               std::shared_ptr<VideoPicture>& picture) const;
  void Encode(const Frame& frame, VideoPicture& picture);
  // Flushes the encoder and completes the file; throws OutputError. A video
  // that fails anywhere is removed (it could not be finished, so it would
  // not play), and later calls do nothing.
  void Finish();
  // Closes the video and removes it.
  void Discard();
  const std::string& path() const { return path_; }

  uint64_t frames() const { return frames_; }
  // The scan lines the frames so far last.
  uint64_t lines() const { return lines_; }

 private:
  void Send(const Frame& frame, AVFrame* picture);
  // Fills `picture` from the RGB24 picture of a frame w x h.
  void Draw(const uint8_t* rgb, int w, int h, SharpScaler& scaler, CrtLook& monitor,
            std::vector<uint8_t>& drawn, AVFrame* picture) const;
  void Drain(bool flushing);
  [[noreturn]] void Fail(const std::string& what, int code);
  void Close();

  std::string path_;
  Size size_;
  Look look_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool headerWritten_ = false;
  bool finished_ = false;
  bool failed_ = false;
  bool created_ = false;  // the file was made by this recorder
  SharpScaler scaler_;
  CrtLook monitor_;
  std::vector<uint8_t> drawn_;
  std::deque<std::pair<int64_t, int64_t>> durations_;  // (pts, lines) of frames in the encoder
  uint64_t frames_ = 0;
  uint64_t lines_ = 0;
};

}  // namespace zenoflux
