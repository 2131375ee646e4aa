// Recordings of the show: a video (.mp4 or .mkv) or a clip to share (.gif,
// .webp, .png as APNG), chosen by the file's ending, one picture size for
// both modes.
//
// A video keeps every frame's exact duration. Times are counted in scan
// lines (800 clock ticks, 4/125875 s), in which both frame periods are whole:
// 449 lines at 70 Hz, 525 at 60 Hz. The .mp4 file keeps them exactly (track
// and movie time scale 125875 per second, no B-frames, so no reordering delay
// or edit list); .mkv counts milliseconds. The scenes of the range recorded
// are the video's chapters, named as the scene table names them.
#pragma once

#include <chrono>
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

// A picture as an encoder takes it, at the recording's size.
struct VideoPicture {
  AVFrame* frame = nullptr;
  ~VideoPicture();
};

// A scene of the show as a chapter of a recording that begins at frame
// `from`: its name and its start and end in scan lines from the start of
// the recording.
struct Chapter {
  std::string name;
  int64_t startLines = 0;
  int64_t endLines = 0;
};
// The chapters of the frames `from` to `to`: every scene with a frame among
// them, cut to them.
std::vector<Chapter> ChaptersOf(uint64_t from, uint64_t to);

class Recording {
 public:
  virtual ~Recording() = default;
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Encodes one frame (its RGB24 picture at the frame's own size).
  void Add(const Frame& frame, const uint8_t* rgb);
  // The same in two steps, so that the scaling and colour conversion can be
  // done on other threads while the encoder works: Prepare fills `picture`
  // (made when empty, else written over) from the RGB24 picture of a frame
  // `width` x `height`, with a scaler of the calling thread's own; it may run
  // on any thread (the monitor's look is drawn with one of the thread's own
  // too). Encode hands a prepared picture to the encoder as the frame
  // `frame`.
  virtual void Prepare(const uint8_t* rgb, int width, int height, SharpScaler& scaler,
                       std::shared_ptr<VideoPicture>& picture) const = 0;
  virtual void Encode(const Frame& frame, VideoPicture& picture) = 0;
  // How many times the recording takes the frames of its range: a clip
  // makes its palette from all of them before it encodes the first.
  virtual int passes() const { return 1; }
  // The frames of a pass that is not the last have all come.
  virtual void EndPass() {}
  // Flushes the encoder and completes the file; throws OutputError. A file
  // that fails anywhere is removed (it could not be finished, so it would
  // not play), and later calls do nothing.
  virtual void Finish() = 0;
  // Closes the file and removes it.
  void Discard();
  const std::string& path() const { return path_; }

  // Frames of the show encoded so far (in the last pass), and the scan lines
  // they last.
  uint64_t frames() const { return frames_; }
  uint64_t lines() const { return lines_; }
  // A line that says what was written: "recorded show.mp4: 11333 frames,
  // 2:45.43, 92.1 MB, in 39.7 s (4.2x real time)".
  std::string Summary(std::chrono::duration<double> took) const;

 protected:
  // A recording into `path` whose frames are drawn at `size` with `look`.
  Recording(std::string path, Size size, Look look);

  // What the encoders share.
  // Discards the file and throws OutputError: "cannot record PATH: WHAT",
  // with FFmpeg's words for `code` when it is not 0.
  [[noreturn]] void Fail(const std::string& what, int code);
  // Makes the muxer named (the one of the file's ending when null); `none`
  // says what fails when there is no such muxer.
  void MakeMuxer(const char* muxer, const char* none);
  // Opens the file, where the muxer writes one.
  void OpenFile();
  // Writes the end of the file and closes it, failing when anything written
  // on the way did not reach it (a reader of a pipe that left, a full disc):
  // the muxer alone does not always say.
  void WriteEnd();
  // The picture that Prepare fills: made when `picture` is empty (as
  // DescribePicture says, which may run on any thread) and writable.
  AVFrame* PictureToFill(std::shared_ptr<VideoPicture>& picture) const;
  virtual void DescribePicture(AVFrame* f) const = 0;
  // True when the look draws the monitor for a frame `height` rows tall at
  // the recording's size.
  bool DrawsMonitor(int height) const;
  // A frame's RGB24 picture drawn at the recording's size, the monitor or
  // the sharp picture as the look has it, in a block of the calling
  // thread's own.
  const uint8_t* DrawnAtSize(const uint8_t* rgb, int width, int height, SharpScaler& scaler) const;
  // A picture of RGB24 at the recording's size into `f`, which is RGB24,
  // BGRA (opaque) or BGR0.
  void CopyRows(const uint8_t* rgb, AVFrame* f) const;
  // Hands a picture (or the end, when null) to the encoder and writes what
  // comes out.
  void EncodePicture(AVFrame* picture);
  // Writes the packets the encoder has made; `flushing` at the end.
  void Drain(bool flushing);
  // What a packet is given before it is written.
  virtual void Stamp(AVPacket*) {}
  // Frees the encoder and the muxer, closing the file.
  virtual void Close();

  std::string path_;
  Size size_;
  Look look_;
  uint64_t frames_ = 0;
  uint64_t lines_ = 0;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool finished_ = false;
  bool failed_ = false;
  bool created_ = false;  // the file was made by this recording

 private:
  SharpScaler scaler_;
  std::shared_ptr<VideoPicture> picture_;
};

// Opens the recording that `options` ask for (--record, --size, --quality,
// --look, --from and --to); throws OutputError when it cannot.
std::unique_ptr<Recording> OpenRecording(const Options& options);

// A video: H.264 in yuv420p, BT.709 in limited range (web and high quality),
// or every picture exact (lossless: FFV1 in RGB in .mkv, H.264 in RGB in .mp4).
class Recorder : public Recording {
 public:
  // Opens the file; throws OutputError when it cannot. Frames are drawn at
  // `size` with `look` (auto drawing the monitor in the modes the size has
  // room for, the sharp picture in the others). The chapters are those of
  // the frames `from` to `to`, none when `to` is 0.
  Recorder(const std::string& path, Size size, Quality quality = Quality::High,
           Look look = Look{LookName::Sharp}, uint64_t from = 1, uint64_t to = 0);
  // A video that was not finished is removed: it would not play.
  ~Recorder() override;

  void Prepare(const uint8_t* rgb, int width, int height, SharpScaler& scaler,
               std::shared_ptr<VideoPicture>& picture) const override;
  void Encode(const Frame& frame, VideoPicture& picture) override;
  void Finish() override;

 private:
  void DescribePicture(AVFrame* f) const override;
  void Stamp(AVPacket* packet) override;
  void Send(const Frame& frame, AVFrame* picture);
  // The scenes of frames chaptersFrom_ to `to` as the file's chapters.
  void AddChapters(uint64_t to);

  bool rgb_ = false;                                   // the pictures are RGB (lossless), not Y'CbCr 4:2:0
  int pixelFormat_ = 0;                                // of the encoder's pictures
  std::deque<std::pair<int64_t, int64_t>> durations_;  // (pts, lines) of frames in the encoder
  uint64_t chaptersFrom_ = 1;                          // the first frame of the range
  bool chaptersWanted_ = false;
  uint64_t lastFrame_ = 0;  // the last frame encoded
};

}  // namespace zenoflux
