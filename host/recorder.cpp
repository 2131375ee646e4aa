#include "host/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "host/player.h"
#include "host/signals.h"

namespace zenoflux {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Describes a picture of the video: YUV 4:2:0 at the video's size, BT.709 in
// limited range.
void DescribeVideoPicture(AVFrame* f, int width, int height) {
  f->format = AV_PIX_FMT_YUV420P;
  f->width = width;
  f->height = height;
  f->color_primaries = AVCOL_PRI_BT709;
  f->color_trc = AVCOL_TRC_BT709;
  f->colorspace = AVCOL_SPC_BT709;
  f->color_range = AVCOL_RANGE_MPEG;
}

}  // namespace

void Recorder::Fail(const std::string& what, int code) {
  Discard();
  throw OutputError("cannot record " + path_ + ": " + what + (code != 0 ? " (" + AvError(code) + ")" : ""));
}

Recorder::Recorder(const std::string& path, Size size, Look look) : path_(path), size_(size), look_(look) {
  av_log_set_level(AV_LOG_ERROR);
  int rc = avformat_alloc_output_context2(&format_, nullptr, nullptr, path.c_str());
  if (rc < 0 || format_ == nullptr) Fail("no container for this file name", rc);

  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (h264 == nullptr) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (h264 == nullptr) Fail("no H.264 encoder in this FFmpeg", 0);

  stream_ = avformat_new_stream(format_, nullptr);
  codec_ = avcodec_alloc_context3(h264);
  if (stream_ == nullptr || codec_ == nullptr) Fail("out of memory", 0);
  codec_->width = size.width;
  codec_->height = size.height;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->time_base = AVRational{LineTimeNum, LineTimeDen};
  codec_->framerate = AVRational{LineTimeDen, LineTimeNum * 449};  // a hint; the timestamps rule
  codec_->sample_aspect_ratio = AVRational{1, 1};
  codec_->max_b_frames = 0;
  codec_->thread_count = 0;  // as many as the host has
  codec_->gop_size = 700;
  codec_->color_primaries = AVCOL_PRI_BT709;
  codec_->color_trc = AVCOL_TRC_BT709;
  codec_->colorspace = AVCOL_SPC_BT709;
  codec_->color_range = AVCOL_RANGE_MPEG;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
  av_opt_set(codec_->priv_data, "crf", "16", 0);
  rc = avcodec_open2(codec_, h264, nullptr);
  if (rc < 0) Fail("the H.264 encoder does not start", rc);
  rc = avcodec_parameters_from_context(stream_->codecpar, codec_);
  if (rc < 0) Fail("the stream cannot be described", rc);
  stream_->time_base = AVRational{1, LineTimeDen};
  stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;

  if (!(format_->oformat->flags & AVFMT_NOFILE)) {
    rc = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) Fail("the file cannot be opened", rc);
    created_ = true;
  }
  AVDictionary* muxing = nullptr;
  const std::string timescale = std::to_string(LineTimeDen);
  av_dict_set(&muxing, "movie_timescale", timescale.c_str(), 0);
  av_dict_set(&muxing, "video_track_timescale", timescale.c_str(), 0);
  av_dict_set(&muxing, "movflags", "+faststart", 0);
  rc = avformat_write_header(format_, &muxing);
  av_dict_free(&muxing);
  if (rc < 0) Fail("the file header cannot be written", rc);
  headerWritten_ = true;

  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (picture_ == nullptr || packet_ == nullptr) Fail("out of memory", 0);
  DescribeVideoPicture(picture_, size.width, size.height);
  rc = av_frame_get_buffer(picture_, 0);
  if (rc < 0) Fail("out of memory", rc);
}

Recorder::~Recorder() {
  if (!finished_) Discard();
}

void Recorder::Discard() {
  failed_ = true;
  Close();
  if (created_) RemoveOutput(path_);
  created_ = false;
}

struct VideoPicture {
  AVFrame* frame = nullptr;
  ~VideoPicture() { av_frame_free(&frame); }
};

void Recorder::Add(const Frame& frame, const uint8_t* rgb) {
  if (failed_ || finished_) return;
  int rc = av_frame_make_writable(picture_);
  if (rc < 0) Fail("out of memory", rc);
  Draw(rgb, frame.width, frame.height, scaler_, monitor_, drawn_, picture_);
  Send(frame, picture_);
}

void Recorder::Prepare(const uint8_t* rgb, int width, int height, SharpScaler& scaler,
                       std::shared_ptr<VideoPicture>& picture) const {
  if (!picture) {
    picture = std::make_shared<VideoPicture>();
    picture->frame = av_frame_alloc();
    if (picture->frame == nullptr) throw OutputError("cannot record " + path_ + ": out of memory");
    // What the encoder's own picture is made of, from constants: a worker may
    // still prepare a frame while the recorder, having failed, closes.
    AVFrame* f = picture->frame;
    DescribeVideoPicture(f, size_.width, size_.height);
    if (av_frame_get_buffer(f, 0) < 0) throw OutputError("cannot record " + path_ + ": out of memory");
  }
  AVFrame* f = picture->frame;
  if (av_frame_make_writable(f) < 0) throw OutputError("cannot record " + path_ + ": out of memory");
  thread_local CrtLook monitor;
  thread_local std::vector<uint8_t> drawn;
  Draw(rgb, width, height, scaler, monitor, drawn, f);
}

void Recorder::Draw(const uint8_t* rgb, int w, int h, SharpScaler& scaler, CrtLook& monitor,
                    std::vector<uint8_t>& drawn, AVFrame* f) const {
  const YuvPlanes planes{f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2]};
  if (look_.name != LookName::Sharp && PlanLook(look_, h, size_.width, size_.height).monitor) {
    drawn.resize(size_t(size_.width) * size_t(size_.height) * 3);
    monitor.Draw(rgb, w, h, drawn.data(), size_.width, size_.height, look_);
    RgbToYuv420(drawn.data(), size_.width, size_.height, planes);
  } else {
    scaler.ScaleToYuv420(rgb, w, h, size_.width, size_.height, planes);
  }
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
  const int rc = avcodec_send_frame(codec_, picture);
  if (rc < 0) Fail("the encoder refused a frame", rc);
  ++frames_;
  lines_ += uint64_t(lines);
  Drain(false);
}

void Recorder::Drain(bool flushing) {
  while (true) {
    int rc = avcodec_receive_packet(codec_, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    if (rc < 0) Fail("the encoder failed", rc);
    // Without B-frames packets leave in the order the frames came.
    while (!durations_.empty() && durations_.front().first < packet_->pts) durations_.pop_front();
    if (!durations_.empty() && durations_.front().first == packet_->pts) {
      packet_->duration = durations_.front().second;
      durations_.pop_front();
    }
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    rc = av_interleaved_write_frame(format_, packet_);
    if (rc < 0) Fail(flushing ? "the last frames cannot be written" : "a frame cannot be written", rc);
  }
}

void Recorder::Finish() {
  if (finished_ || failed_) return;
  int rc = avcodec_send_frame(codec_, nullptr);
  if (rc < 0) Fail("the encoder cannot be flushed", rc);
  Drain(true);
  rc = av_write_trailer(format_);
  if (rc < 0) Fail("the end of the file cannot be written", rc);
  finished_ = true;
  Close();
}

void Recorder::Close() {
  av_packet_free(&packet_);
  av_frame_free(&picture_);
  avcodec_free_context(&codec_);
  if (format_ != nullptr) {
    if (!(format_->oformat->flags & AVFMT_NOFILE) && format_->pb != nullptr) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
  }
  stream_ = nullptr;
}

}  // namespace zenoflux
