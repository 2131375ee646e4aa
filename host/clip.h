// A clip of the show to share: an animated GIF, WebP or PNG (APNG), encoded by
// FFmpeg's encoders at the clip's picture size.
//
// Frame times. A GIF counts hundredths of a second, and browsers show a frame
// of one hundredth or none for a tenth; so a GIF shows the picture every
// 2/100 s, 50 times a second: each of its frames is the frame on the screen
// at that moment of the show, one frame of the GIF lasting as many fiftieths
// as that frame of the show is on the screen at one. A WebP or an APNG keeps
// every frame of the show, its start rounded to the millisecond from the
// show's own time (so the durations, 14 or 15 ms in mode 13h and 16 or 17 ms
// in mode 12h, never add up an error); the WebP encoder makes one frame of
// frames that repeat the one before, lasting as long as they do together.
//
// Colours. A GIF and an APNG have 256 colours or fewer: the clip takes the
// frames twice, making one palette for the whole clip from all of them first
// (FFmpeg's palettegen), then mapping every frame to it with an ordered
// dither, which stays put from frame to frame (paletteuse). A WebP is
// lossless, in full colour.
#pragma once

#include <memory>
#include <string>

#include "host/recorder.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace zenoflux {

// The clip's time base and the ticks of the show's clock in one of its units.
struct ClipTiming {
  int perSecond;  // units of the muxer's time base in a second: 50 (GIF) or 1000
  bool sampled;   // the frames on the screen at each unit (GIF), or every frame
};
ClipTiming TimingOf(RecordKind kind);

// Where a frame of the show that begins `ticks` dot-clock ticks after the
// clip's start and lasts `period` ticks goes in the clip: its start and
// duration in units of the clip's time base; a duration of 0 leaves it out.
struct ClipSpan {
  int64_t start;
  int64_t duration;
};
ClipSpan SpanOf(const ClipTiming& timing, uint64_t ticks, uint64_t period);

class ClipRecorder : public Recording {
 public:
  // Opens the file; throws OutputError when it cannot. Frames are drawn at
  // `size` with `look`, as a video's are.
  ClipRecorder(const std::string& path, RecordKind kind, Size size, Look look = Look{LookName::Sharp});
  ~ClipRecorder() override;

  void Prepare(const uint8_t* rgb, int width, int height, SharpScaler& scaler,
               std::shared_ptr<VideoPicture>& picture) const override;
  void Encode(const Frame& frame, VideoPicture& picture) override;
  int passes() const override { return palette_ ? 2 : 1; }
  void EndPass() override;
  void Finish() override;

 private:
  void DescribePicture(AVFrame* f) const override;
  void Close() override;
  void OpenEncoder();
  void MakeGraph(const char* filters, bool withPalette);

  RecordKind kind_;
  ClipTiming timing_;
  bool palette_;  // the clip makes a palette in a first pass
  int pass_ = 1;
  uint64_t ticks_ = 0;        // the show's time since the clip's start
  int64_t lastDuration_ = 0;  // of the last frame written, in units of the time base
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* paletteSource_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* paletteFrame_ = nullptr;
  AVFrame* mapped_ = nullptr;
};

}  // namespace zenoflux
