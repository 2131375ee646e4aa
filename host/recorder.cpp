#include "host/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/clip.h"
#include "host/player.h"
#include "host/signals.h"
#include "player/overlay_text.h"
#include "player/scene_table.h"

namespace zenoflux {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Describes a picture of the video: Y'CbCr 4:2:0 at the video's size, BT.709
// in limited range; or RGB in full range.
void DescribeVideoPicture(AVFrame* f, int width, int height, int pixelFormat) {
  f->format = pixelFormat;
  f->width = width;
  f->height = height;
  const bool rgb = pixelFormat != AV_PIX_FMT_YUV420P;
  f->color_primaries = AVCOL_PRI_BT709;
  f->color_trc = AVCOL_TRC_BT709;
  f->colorspace = rgb ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
  f->color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

// "92.1 MB", "640 KB", "512 bytes".
std::string SizeText(uintmax_t bytes) {
  char text[32];
  if (bytes >= 1000000) {
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  } else if (bytes >= 1000) {
    std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%ju bytes", bytes);
  }
  return text;
}

}  // namespace

VideoPicture::~VideoPicture() { av_frame_free(&frame); }

std::vector<Chapter> ChaptersOf(uint64_t from, uint64_t to) {
  std::vector<Chapter> chapters;
  const auto lines = [&](uint64_t frame) {
    return int64_t((TicksBeforeFrame(frame) - TicksBeforeFrame(from)) / 800);
  };
  for (size_t i = 0; i < SceneTable.size(); ++i) {
    const uint64_t first = SceneTable[i].firstFrame;
    const uint64_t last = i + 1 < SceneTable.size() ? SceneTable[i + 1].firstFrame - 1 : LastShowFrame;
    if (last < from || first > to) continue;
    chapters.push_back(Chapter{std::to_string(i + 1) + ". " + SceneTable[i].name,
                               lines(std::max(first, from)), lines(std::min(last, to) + 1)});
  }
  return chapters;
}

void Recording::Add(const Frame& frame, const uint8_t* rgb) {
  Prepare(rgb, frame.width, frame.height, scaler_, picture_);
  Encode(frame, *picture_);
}

std::string Recording::Summary(std::chrono::duration<double> took) const {
  std::error_code ec;
  const uintmax_t bytes = std::filesystem::file_size(path_, ec);
  const double seconds = double(lines_) * LineTimeNum / LineTimeDen;
  char speed[64];
  std::snprintf(speed, sizeof speed, "in %.1f s (%.1fx real time)", took.count(),
                took.count() > 0 ? seconds / took.count() : 0.0);
  return "recorded " + path_ + ": " + std::to_string(frames_) + (frames_ == 1 ? " frame, " : " frames, ") +
         ShowTimeText(seconds) + ", " + (ec ? std::string("size unknown") : SizeText(bytes)) + ", " + speed;
}

Recording::Recording(std::string path, Size size, Look look)
    : path_(std::move(path)), size_(size), look_(look) {}

void Recording::Fail(const std::string& what, int code) {
  Discard();
  throw OutputError("cannot record " + path_ + ": " + what + (code != 0 ? " (" + AvError(code) + ")" : ""));
}

void Recording::MakeMuxer(const char* muxer, const char* none) {
  av_log_set_level(AV_LOG_ERROR);
  const int rc = avformat_alloc_output_context2(&format_, nullptr, muxer, path_.c_str());
  if (rc < 0 || format_ == nullptr) Fail(none, rc);
}

void Recording::OpenFile() {
  if (format_->oformat->flags & AVFMT_NOFILE) return;
  const int rc = avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) Fail("the file cannot be opened", rc);
  created_ = true;
}

void Recording::WriteEnd() {
  const int rc = av_write_trailer(format_);
  if (rc < 0) Fail("the end of the file cannot be written", rc);
  if (!(format_->oformat->flags & AVFMT_NOFILE) && format_->pb != nullptr) {
    avio_flush(format_->pb);
    const int lost = format_->pb->error;
    const int closed = avio_closep(&format_->pb);
    if (lost < 0 || closed < 0) Fail("the file cannot be written", lost < 0 ? lost : closed);
  }
}

AVFrame* Recording::PictureToFill(std::shared_ptr<VideoPicture>& picture) const {
  if (!picture) {
    picture = std::make_shared<VideoPicture>();
    picture->frame = av_frame_alloc();
    if (picture->frame == nullptr) throw OutputError("cannot record " + path_ + ": out of memory");
    DescribePicture(picture->frame);
    if (av_frame_get_buffer(picture->frame, 0) < 0)
      throw OutputError("cannot record " + path_ + ": out of memory");
  }
  AVFrame* f = picture->frame;
  if (av_frame_make_writable(f) < 0) throw OutputError("cannot record " + path_ + ": out of memory");
  return f;
}

bool Recording::DrawsMonitor(int height) const {
  return look_.name != LookName::Sharp && PlanLook(look_, height, size_.width, size_.height).monitor;
}

const uint8_t* Recording::DrawnAtSize(const uint8_t* rgb, int width, int height, SharpScaler& scaler) const {
  thread_local std::vector<uint8_t> drawn;
  drawn.resize(size_t(size_.width) * size_t(size_.height) * 3);
  if (DrawsMonitor(height)) {
    thread_local CrtLook monitor;
    monitor.Draw(rgb, width, height, drawn.data(), size_.width, size_.height, look_);
  } else {
    scaler.Scale(rgb, width, height, drawn.data(), size_.width, size_.height);
  }
  return drawn.data();
}

void Recording::CopyRows(const uint8_t* rgb, AVFrame* f) const {
  // Four bytes a pixel: blue, green, red and an opaque alpha, or a byte unused.
  const uint8_t fourth = f->format == AV_PIX_FMT_BGRA ? 255 : 0;
  for (int y = 0; y < size_.height; ++y) {
    const uint8_t* from = rgb + size_t(y) * size_t(size_.width) * 3;
    uint8_t* to = f->data[0] + size_t(y) * size_t(f->linesize[0]);
    if (f->format == AV_PIX_FMT_RGB24) {
      std::memcpy(to, from, size_t(size_.width) * 3);
      continue;
    }
    for (int x = 0; x < size_.width; ++x, from += 3, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = fourth;
    }
  }
}

void Recording::EncodePicture(AVFrame* picture) {
  const int rc = avcodec_send_frame(codec_, picture);
  if (rc < 0) Fail(picture != nullptr ? "the encoder refused a frame" : "the encoder cannot be flushed", rc);
  Drain(picture == nullptr);
}

void Recording::Drain(bool flushing) {
  while (true) {
    int rc = avcodec_receive_packet(codec_, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    if (rc < 0) Fail("the encoder failed", rc);
    Stamp(packet_);
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    rc = av_interleaved_write_frame(format_, packet_);
    if (rc < 0) Fail(flushing ? "the last frames cannot be written" : "a frame cannot be written", rc);
  }
}

void Recording::Discard() {
  failed_ = true;
  Close();
  if (created_) RemoveOutput(path_);
  created_ = false;
}

void Recording::Close() {
  av_packet_free(&packet_);
  avcodec_free_context(&codec_);
  if (format_ != nullptr) {
    if (!(format_->oformat->flags & AVFMT_NOFILE) && format_->pb != nullptr) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
  }
  stream_ = nullptr;
}

std::unique_ptr<Recording> OpenRecording(const Options& options) {
  const uint64_t to = options.toFrame.value_or(LastShowFrame);
  if (options.recordKind == RecordKind::Video) {
    return std::make_unique<Recorder>(*options.recordPath, options.recordSize, options.quality,
                                      options.FileLook(), options.fromFrame, to);
  }
  return std::make_unique<ClipRecorder>(*options.recordPath, options.recordKind, options.recordSize,
                                        options.FileLook());
}

Recorder::Recorder(const std::string& path, Size size, Quality quality, Look look, uint64_t from, uint64_t to)
    : Recording(path, size, look) {
  MakeMuxer(nullptr, "no container for this file name");
  const bool matroska = std::string(format_->oformat->name).find("matroska") != std::string::npos;

  // Lossless: FFV1 in .mkv, H.264 in RGB at quantiser 0 in .mp4 (FFV1 has
  // no place in an .mp4); both keep every picture as it was made.
  rgb_ = quality == Quality::Lossless;
  const AVCodec* encoder = nullptr;
  if (rgb_) {
    encoder = avcodec_find_encoder_by_name(matroska ? "ffv1" : "libx264rgb");
    if (encoder == nullptr)
      Fail(matroska ? "no FFV1 encoder in this FFmpeg" : "no RGB H.264 encoder in this FFmpeg", 0);
    pixelFormat_ = matroska ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_RGB24;
  } else {
    encoder = avcodec_find_encoder_by_name("libx264");
    if (encoder == nullptr) encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (encoder == nullptr) Fail("no H.264 encoder in this FFmpeg", 0);
    pixelFormat_ = AV_PIX_FMT_YUV420P;
  }

  stream_ = avformat_new_stream(format_, nullptr);
  codec_ = avcodec_alloc_context3(encoder);
  if (stream_ == nullptr || codec_ == nullptr) Fail("out of memory", 0);
  codec_->width = size.width;
  codec_->height = size.height;
  codec_->pix_fmt = AVPixelFormat(pixelFormat_);
  codec_->time_base = AVRational{LineTimeNum, LineTimeDen};
  // The rate of mode 13h, where the show spends nine tenths of its time: a
  // hint, and what .mkv files give tools as the frame rate; the timestamps rule.
  const AVRational rate{LineTimeDen, LineTimeNum * 449};
  codec_->framerate = rate;
  codec_->sample_aspect_ratio = AVRational{1, 1};
  codec_->max_b_frames = 0;
  codec_->thread_count = 0;  // as many as the host has
  codec_->gop_size = 700;
  codec_->color_primaries = AVCOL_PRI_BT709;
  codec_->color_trc = AVCOL_TRC_BT709;
  codec_->colorspace = rgb_ ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
  codec_->color_range = rgb_ ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  switch (quality) {
    case Quality::Web:
      // Smaller files for sharing: a slower search, and a quality at which
      // the show's flat colours and sharp edges still hold.
      av_opt_set(codec_->priv_data, "preset", "slow", 0);
      av_opt_set(codec_->priv_data, "crf", "24", 0);
      av_opt_set(codec_->priv_data, "tune", "animation", 0);
      break;
    case Quality::High:
      av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
      av_opt_set(codec_->priv_data, "crf", "16", 0);
      break;
    case Quality::Lossless:
      if (matroska) {
        av_opt_set(codec_->priv_data, "coder", "range_def", 0);
        av_opt_set(codec_->priv_data, "context", "1", 0);
        av_opt_set(codec_->priv_data, "slicecrc", "1", 0);
        codec_->level = 3;
        codec_->gop_size = 70;
      } else {
        av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
        av_opt_set(codec_->priv_data, "qp", "0", 0);
      }
      break;
  }
  int rc = avcodec_open2(codec_, encoder, nullptr);
  if (rc < 0) Fail("the encoder does not start", rc);
  rc = avcodec_parameters_from_context(stream_->codecpar, codec_);
  if (rc < 0) Fail("the stream cannot be described", rc);
  stream_->time_base = AVRational{1, LineTimeDen};
  stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;
  stream_->avg_frame_rate = rate;
  stream_->r_frame_rate = rate;

  OpenFile();
  const bool seekable = format_->pb == nullptr || format_->pb->seekable != 0;
  // The scenes as chapters: those of the frames recorded, given with the
  // file's end, so that a recording that ends early (a signal, a failure
  // elsewhere, the show's own end) lists only the scenes it holds and lasts
  // as long as its frames. Into a pipe, which the file's end cannot go
  // back in, they go with the header, for the range asked for.
  chaptersFrom_ = from;
  chaptersWanted_ = to >= from;
  if (chaptersWanted_ && !seekable) AddChapters(to);
  AVDictionary* muxing = nullptr;
  const std::string timescale = std::to_string(LineTimeDen);
  av_dict_set(&muxing, "movie_timescale", timescale.c_str(), 0);
  av_dict_set(&muxing, "video_track_timescale", timescale.c_str(), 0);
  // An .mp4 or .mov names its frames in an index that goes at the front once
  // they are all written, which needs a file it can go back in; into a pipe
  // it is written in fragments instead, each with its own index.
  av_dict_set(&muxing, "movflags", seekable ? "+faststart" : "+frag_keyframe+empty_moov+default_base_moof",
              0);
  rc = avformat_write_header(format_, &muxing);
  av_dict_free(&muxing);
  if (rc < 0) Fail("the file header cannot be written", rc);

  packet_ = av_packet_alloc();
  if (packet_ == nullptr) Fail("out of memory", 0);
}

Recorder::~Recorder() {
  if (!finished_) Discard();
}

void Recorder::DescribePicture(AVFrame* f) const {
  // What the encoder's own picture is made of, from constants: a worker may
  // still prepare a frame while the recorder, having failed, closes.
  DescribeVideoPicture(f, size_.width, size_.height, pixelFormat_);
}

void Recorder::Prepare(const uint8_t* rgb, int width, int height, SharpScaler& scaler,
                       std::shared_ptr<VideoPicture>& picture) const {
  AVFrame* f = PictureToFill(picture);
  const YuvPlanes planes{f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2]};
  if (!rgb_ && !DrawsMonitor(height)) {
    scaler.ScaleToYuv420(rgb, width, height, size_.width, size_.height, planes);
    return;
  }
  const uint8_t* drawn = DrawnAtSize(rgb, width, height, scaler);
  if (!rgb_) {
    RgbToYuv420(drawn, size_.width, size_.height, planes);
    return;
  }
  // RGB: the picture row by row into the encoder's layout.
  CopyRows(drawn, f);
}

void Recorder::Encode(const Frame& frame, VideoPicture& picture) {
  if (failed_ || finished_) return;
  Send(frame, picture.frame);
}

void Recorder::Send(const Frame& frame, AVFrame* picture) {
  const int64_t lines = int64_t((frame.period + 400) / 800);
  picture->pts = int64_t(lines_);
  picture->pkt_duration = lines;
  durations_.emplace_back(picture->pts, lines);
  lastFrame_ = frame.number;
  ++frames_;
  lines_ += uint64_t(lines);
  EncodePicture(picture);
}

void Recorder::Stamp(AVPacket* packet) {
  // Without B-frames packets leave in the order the frames came.
  while (!durations_.empty() && durations_.front().first < packet->pts) durations_.pop_front();
  if (!durations_.empty() && durations_.front().first == packet->pts) {
    packet->duration = durations_.front().second;
    durations_.pop_front();
  }
}

void Recorder::AddChapters(uint64_t to) {
  // The context frees them with itself.
  const std::vector<Chapter> chapters = ChaptersOf(chaptersFrom_, to);
  format_->chapters = static_cast<AVChapter**>(av_malloc_array(chapters.size(), sizeof(AVChapter*)));
  if (format_->chapters == nullptr) Fail("out of memory", 0);
  for (const Chapter& c : chapters) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (chapter == nullptr) Fail("out of memory", 0);
    format_->chapters[format_->nb_chapters++] = chapter;
    chapter->id = int64_t(format_->nb_chapters);
    chapter->time_base = AVRational{LineTimeNum, LineTimeDen};
    chapter->start = c.startLines;
    chapter->end = c.endLines;
    av_dict_set(&chapter->metadata, "title", c.name.c_str(), 0);
  }
}

void Recorder::Finish() {
  if (finished_ || failed_) return;
  EncodePicture(nullptr);
  if (chaptersWanted_ && format_->nb_chapters == 0 && frames_ > 0) AddChapters(lastFrame_);
  WriteEnd();
  finished_ = true;
  Close();
}

}  // namespace zenoflux
