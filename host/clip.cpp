#include "host/clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace zenoflux {

namespace {

// The pictures the clip's frames are made from: RGB24 for a palette to be
// made and used, BGRA for the WebP encoder.
AVPixelFormat PreparedFormat(RecordKind kind) {
  return kind == RecordKind::Webp ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGB24;
}

}  // namespace

ClipTiming TimingOf(RecordKind kind) {
  if (kind == RecordKind::Gif) return ClipTiming{50, true};
  return ClipTiming{1000, false};
}

ClipSpan SpanOf(const ClipTiming& timing, uint64_t ticks, uint64_t period) {
  const uint64_t unit = TicksPerSecond / uint64_t(timing.perSecond);
  if (timing.sampled) {
    // The units whose moment lies within the frame: from the first at or
    // after its start to the last before its end.
    const uint64_t first = (ticks + unit - 1) / unit;
    const uint64_t end = (ticks + period + unit - 1) / unit;
    return ClipSpan{int64_t(first), int64_t(end - first)};
  }
  // The start and the end rounded to the nearest unit.
  const uint64_t start = (ticks + unit / 2) / unit;
  const uint64_t end = (ticks + period + unit / 2) / unit;
  return ClipSpan{int64_t(start), int64_t(end - start)};
}

ClipRecorder::ClipRecorder(const std::string& path, RecordKind kind, Size size, Look look)
    : Recording(path, size, look), kind_(kind), timing_(TimingOf(kind)), palette_(kind != RecordKind::Webp) {
  MakeMuxer(kind == RecordKind::Gif    ? "gif"
            : kind == RecordKind::Webp ? "webp"
                                       : "apng",
            "no muxer for this kind of clip");
  // The file is made at once, so that a name that cannot be written is
  // found before the show runs.
  OpenFile();
  packet_ = av_packet_alloc();
  mapped_ = av_frame_alloc();
  if (packet_ == nullptr || mapped_ == nullptr) Fail("out of memory", 0);
  if (palette_) {
    // The first pass: every frame of the clip counts towards its palette.
    // A GIF keeps one entry for the pixels that stay as they were.
    MakeGraph(kind == RecordKind::Gif ? "palettegen=max_colors=256:stats_mode=full:reserve_transparent=1"
                                      : "palettegen=max_colors=256:stats_mode=full:reserve_transparent=0",
              false);
  } else {
    OpenEncoder();
  }
}

ClipRecorder::~ClipRecorder() {
  if (!finished_) Discard();
}

void ClipRecorder::MakeGraph(const char* filters, bool withPalette) {
  if (graph_ != nullptr) avfilter_graph_free(&graph_);
  graph_ = avfilter_graph_alloc();
  if (graph_ == nullptr) Fail("out of memory", 0);
  char arguments[160];
  std::snprintf(arguments, sizeof arguments, "video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=1/1",
                size_.width, size_.height, int(AV_PIX_FMT_RGB24), timing_.perSecond);
  int rc = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", arguments, nullptr,
                                        graph_);
  if (rc < 0) Fail("the palette's filters do not start", rc);
  rc = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                    graph_);
  if (rc < 0) Fail("the palette's filters do not start", rc);
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  AVFilterInOut* palette = withPalette ? avfilter_inout_alloc() : nullptr;
  if (outputs == nullptr || inputs == nullptr || (withPalette && palette == nullptr)) {
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&palette);
    Fail("out of memory", 0);
  }
  outputs->name = av_strdup("in");
  outputs->filter_ctx = source_;
  if (withPalette) {
    std::snprintf(arguments, sizeof arguments, "video_size=16x16:pix_fmt=%d:time_base=1/%d:pixel_aspect=1/1",
                  int(paletteFrame_->format), timing_.perSecond);
    rc = avfilter_graph_create_filter(&paletteSource_, avfilter_get_by_name("buffer"), "palette", arguments,
                                      nullptr, graph_);
    if (rc < 0) {
      avfilter_inout_free(&outputs);
      avfilter_inout_free(&inputs);
      avfilter_inout_free(&palette);
      Fail("the palette's filters do not start", rc);
    }
    palette->name = av_strdup("palette");
    palette->filter_ctx = paletteSource_;
    outputs->next = palette;
  }
  inputs->name = av_strdup("out");
  inputs->filter_ctx = sink_;
  const std::string chain = std::string(withPalette ? "[in][palette]" : "[in]") + filters + "[out]";
  rc = avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr);
  avfilter_inout_free(&outputs);
  avfilter_inout_free(&inputs);
  if (rc >= 0) rc = avfilter_graph_config(graph_, nullptr);
  if (rc < 0) Fail("the palette's filters do not start", rc);
}

void ClipRecorder::OpenEncoder() {
  const char* name = kind_ == RecordKind::Gif ? "gif" : kind_ == RecordKind::Webp ? "libwebp_anim" : "apng";
  const AVCodec* encoder = avcodec_find_encoder_by_name(name);
  if (encoder == nullptr) Fail(std::string("no ") + name + " encoder in this FFmpeg", 0);
  stream_ = avformat_new_stream(format_, nullptr);
  codec_ = avcodec_alloc_context3(encoder);
  if (stream_ == nullptr || codec_ == nullptr) Fail("out of memory", 0);
  codec_->width = size_.width;
  codec_->height = size_.height;
  codec_->pix_fmt = kind_ == RecordKind::Webp ? AV_PIX_FMT_BGRA : AV_PIX_FMT_PAL8;
  codec_->time_base = AVRational{1, timing_.perSecond};
  codec_->sample_aspect_ratio = AVRational{1, 1};
  if (kind_ == RecordKind::Webp) {
    av_opt_set(codec_->priv_data, "lossless", "1", 0);
    av_opt_set(codec_->priv_data, "quality", "100", 0);
  }
  int rc = avcodec_open2(codec_, encoder, nullptr);
  if (rc < 0) Fail("the encoder does not start", rc);
  rc = avcodec_parameters_from_context(stream_->codecpar, codec_);
  if (rc < 0) Fail("the stream cannot be described", rc);
  stream_->time_base = codec_->time_base;
  AVDictionary* muxing = nullptr;
  // Played over and over, as clips to share are.
  av_dict_set(&muxing, kind_ == RecordKind::Apng ? "plays" : "loop", "0", 0);
  rc = avformat_write_header(format_, &muxing);
  av_dict_free(&muxing);
  if (rc < 0) Fail("the file header cannot be written", rc);
}

void ClipRecorder::DescribePicture(AVFrame* f) const {
  f->format = PreparedFormat(kind_);
  f->width = size_.width;
  f->height = size_.height;
  f->sample_aspect_ratio = AVRational{1, 1};
}

void ClipRecorder::Prepare(const uint8_t* rgb, int width, int height, SharpScaler& scaler,
                           std::shared_ptr<VideoPicture>& picture) const {
  CopyRows(DrawnAtSize(rgb, width, height, scaler), PictureToFill(picture));
}

void ClipRecorder::Encode(const Frame& frame, VideoPicture& picture) {
  if (failed_ || finished_) return;
  const ClipSpan span = SpanOf(timing_, ticks_, frame.period);
  ticks_ += frame.period;
  const bool last = pass_ == passes();
  if (last) lines_ += (frame.period + 400) / 800;
  if (span.duration == 0) return;  // between two moments a GIF shows
  if (last) {
    ++frames_;
    lastDuration_ = span.duration;
  }
  AVFrame* f = picture.frame;
  f->pts = span.start;
  f->pkt_duration = span.duration;
  if (graph_ == nullptr) {
    EncodePicture(f);
    return;
  }
  int rc = av_buffersrc_add_frame_flags(source_, f, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (rc < 0) Fail("a frame cannot be filtered", rc);
  if (!last) {
    // The palette comes at the end of the pass; the frames are only counted.
    while ((rc = av_buffersink_get_frame(sink_, mapped_)) >= 0) av_frame_unref(mapped_);
    return;
  }
  while ((rc = av_buffersink_get_frame(sink_, mapped_)) >= 0) {
    EncodePicture(mapped_);
    av_frame_unref(mapped_);
  }
  if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) Fail("a frame cannot be filtered", rc);
}

void ClipRecorder::EndPass() {
  if (failed_ || pass_ != 1 || !palette_) return;
  int rc = av_buffersrc_add_frame_flags(source_, nullptr, 0);
  if (rc < 0) Fail("the palette cannot be made", rc);
  paletteFrame_ = av_frame_alloc();
  if (paletteFrame_ == nullptr) Fail("out of memory", 0);
  rc = av_buffersink_get_frame(sink_, paletteFrame_);
  if (rc < 0) Fail("the clip has no frames to make its palette from", rc);
  // The second pass maps every frame to the palette. An ordered dither puts
  // the same pattern on the same colours in every frame, so that only what
  // moves changes from one frame to the next.
  MakeGraph("paletteuse=dither=bayer:bayer_scale=4:diff_mode=rectangle", true);
  paletteFrame_->pts = 0;
  rc = av_buffersrc_add_frame_flags(paletteSource_, paletteFrame_, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (rc >= 0) rc = av_buffersrc_add_frame_flags(paletteSource_, nullptr, 0);
  if (rc < 0) Fail("the palette cannot be used", rc);
  OpenEncoder();
  pass_ = 2;
  ticks_ = 0;
}

void ClipRecorder::Finish() {
  if (finished_ || failed_) return;
  if (codec_ == nullptr) Fail("the clip has no frames", 0);
  if (graph_ != nullptr) {
    int rc = av_buffersrc_add_frame_flags(source_, nullptr, 0);
    if (rc < 0) Fail("the last frames cannot be filtered", rc);
    while ((rc = av_buffersink_get_frame(sink_, mapped_)) >= 0) {
      EncodePicture(mapped_);
      av_frame_unref(mapped_);
    }
  }
  EncodePicture(nullptr);
  // The last frame lasts its own time too, which the muxers would otherwise
  // take from the frame before it.
  if (kind_ == RecordKind::Gif) {
    av_opt_set_int(format_->priv_data, "final_delay", lastDuration_ * 100 / timing_.perSecond, 0);
  } else if (kind_ == RecordKind::Apng) {
    av_opt_set_q(format_->priv_data, "final_delay", AVRational{int(lastDuration_), timing_.perSecond}, 0);
  }
  WriteEnd();
  finished_ = true;
  Close();
}

void ClipRecorder::Close() {
  avfilter_graph_free(&graph_);
  source_ = paletteSource_ = sink_ = nullptr;
  av_frame_free(&paletteFrame_);
  av_frame_free(&mapped_);
  Recording::Close();
}

}  // namespace zenoflux
