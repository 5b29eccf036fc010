// The FFmpeg side of video playback and writing, built as a shared module
// of its own (see VideoBackend.h): the program loads it, and with it the
// video libraries, only when a video is first opened.
#include "platform/VideoBackend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

using TClock = std::chrono::steady_clock;

// The libraries print notes of their own to standard error; only errors
// are worth that.
void QuietLibraries() {
  // The static's initialiser runs once however often the function is called, and C++11 makes that
  // hold across threads, so both OpenPlayer and CreateWriter can call it first.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
  }();
  (void)quiet;
}

// Turns one of the libraries' negative codes into text. It also takes system errors wrapped by
// AVERROR, such as AVERROR(ENOENT).
std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// Owners of the library's objects, freed in the right way whatever happens.
struct TFormatCloser {
  // Fits contexts opened for reading. An output context is closed differently, through avio_closep
  // and avformat_free_context, so TFfmpegWriter keeps its own as a raw pointer.
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct TCodecFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct TFrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct TPacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct TScalerFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using TFormatPtr = std::unique_ptr<AVFormatContext, TFormatCloser>;
using TCodecPtr = std::unique_ptr<AVCodecContext, TCodecFreer>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFreer>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFreer>;

// Plays one stream on a thread of its own. The owner talks to that thread through three flags
// under m_mutex, and m_wake cuts short its waits. The input, decoder, frame and pixels have no
// lock: while the thread runs they belong to it, so other methods must not touch them before Stop
// has joined it.
class TFfmpegPlayer : public TVideoPlayer {
 public:
  TFfmpegPlayer(TFormatPtr input, TCodecPtr decoder, int stream, TVideoSink* sink, const TVideoFormat& format)
      : m_input(std::move(input)),
        m_decoder(std::move(decoder)),
        m_stream(stream),
        m_sink(sink),
        m_format(format),
        m_frame(av_frame_alloc()),
        m_packet(av_packet_alloc()),
        m_pixels(size_t(format.pitch) * size_t(format.height)) {
    const AVRational rate = m_input->streams[m_stream]->avg_frame_rate;
    // Length of one frame, used when a frame has no timestamp. A rate of 30000/1001 gives
    // 1001/30000, about 0.0334 s; an unknown rate (0/0) falls back to 0.04 s.
    m_frameSeconds = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 25.0;
  }

  ~TFfmpegPlayer() override {
    // The thread must be joined before any member goes, since it uses the decoder, the pixels and
    // the scaler up to its last step.
    Stop();
    sws_freeContext(m_scaler);
  }

  bool Run() override {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier run is
    // joined first. Nothing seeks here: a Run after a Stop goes on from where the input stands,
    // unless a rewind is pending.
    Stop();
    if (m_frame == nullptr || m_packet == nullptr) {
      return false;
    }
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      // Stop has just set this flag; left set, the new thread would leave its loop at once. It can
      // be cleared only after the join, or the old thread might miss the request.
      m_stopRequested = false;
    }
    try {
      m_thread = std::thread([this] { Play(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Can be called repeatedly and before any Run. It returns once the thread has ended, so it waits
  // for a DeliverFrame in progress, and the sink gets no frame afterwards. For the same reason the
  // sink must not call it from DeliverFrame: the thread would be joining itself.
  void Stop() override {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_stopRequested = true;
    }
    // The flag was set under the mutex, so a waiting thread either sees it when it tests its
    // condition or is already asleep and gets this wake-up.
    m_wake.notify_all();
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }

  // Reads and clears in one locked step, so reaching the end is reported to one caller once.
  bool TakeCompleted() override {
    std::lock_guard<std::mutex> hold(m_mutex);
    const bool completed = m_completed;
    m_completed = false;
    return completed;
  }

  // Only leaves a request; the seek happens on the player's thread in Restart, because the input
  // and decoder are in use there. Several requests before the thread looks count as one.
  void Rewind() override {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_rewindRequested = true;
    }
    m_wake.notify_all();
  }

  const TVideoFormat& GetFormat() const override { return m_format; }

 private:
  // The thread's body: decode, wait for each frame's time, deliver; at the
  // end report completion and wait for a rewind or a stop.
  void Play() {
    // Each run starts a new clock, and the next frame delivered becomes time zero. Time spent
    // stopped therefore doesn't make the following frames late.
    m_clockStart = TClock::now();
    m_firstTime = -1.0;
    while (!IsStopRequested()) {
      if (TakeRewind()) {
        Restart();
        continue;
      }
      // After the end the decoder may still hold several frames. Each pass takes one, so a stop or
      // rewind is noticed between them; when none is left the thread sleeps in WaitAtEnd.
      if (m_draining) {
        if (!DeliverDecoded()) {
          WaitAtEnd();
        }
        continue;
      }
      const int read = av_read_frame(m_input.get(), m_packet.get());
      if (read < 0) {
        // The end, or a file that breaks off: what the decoder holds still shows.
        avcodec_send_packet(m_decoder.get(), nullptr);
        // The null packet puts the decoder into draining, where it takes no more packets until
        // Restart flushes it. This flag keeps the loop from reading on meanwhile.
        m_draining = true;
        continue;
      }
      if (m_packet->stream_index == m_stream) {
        // A damaged packet is skipped; the next key frame mends the picture.
        avcodec_send_packet(m_decoder.get(), m_packet.get());
        av_packet_unref(m_packet.get());
        // One packet may yield no frame or several. Emptying the decoder here leaves it room for
        // the next packet, which avcodec_send_packet would otherwise turn away with EAGAIN.
        while (DeliverDecoded()) {
        }
      } else {
        // Packets of other streams, such as sound, are dropped, but their data still has to be
        // released before the packet is used for the next read.
        av_packet_unref(m_packet.get());
      }
    }
  }

  bool IsStopRequested() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_stopRequested;
  }

  bool TakeRewind() {
    std::lock_guard<std::mutex> hold(m_mutex);
    const bool rewind = m_rewindRequested;
    m_rewindRequested = false;
    return rewind;
  }

  void Restart() {
    AVStream* stream = m_input->streams[m_stream];
    // In the stream's own time base. Streams need not begin at 0, so the seek aims at the declared
    // start when there is one.
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (av_seek_frame(m_input.get(), m_stream, start, AVSEEK_FLAG_BACKWARD) < 0) {
      // Second try for containers that cannot seek by this stream: stream -1 lets the library
      // choose one, with any position up to 0 accepted.
      avformat_seek_file(m_input.get(), -1, INT64_MIN, 0, 0, 0);
    }
    // Drops frames from before the seek and ends draining; without it a decoder that has reached
    // the end would refuse the new packets.
    avcodec_flush_buffers(m_decoder.get());
    m_draining = false;
    m_clockStart = TClock::now();
    m_firstTime = -1.0;
  }

  // Takes one decoded frame, if the decoder has one, and delivers it at its
  // time. False when the decoder has nothing more for now (or at all).
  bool DeliverDecoded() {
    if (avcodec_receive_frame(m_decoder.get(), m_frame.get()) < 0) {
      return false;
    }
    // Converting before the wait spends that time ahead of the frame's due moment instead of after
    // it.
    const bool converted = Convert(*m_frame);
    // Must come before av_frame_unref, which resets the timestamp. It runs even when the
    // conversion failed, so m_lastTime keeps step with the stream.
    const double time = FrameTime(*m_frame);
    av_frame_unref(m_frame.get());
    if (converted && WaitUntil(time)) {
      m_sink->DeliverFrame(m_pixels.data());
    }
    // True also when the frame was not shown, because of a failed conversion, a stop or a rewind:
    // it means a frame was taken and the decoder may hold another.
    return true;
  }

  // Seconds since the first frame after the start or a rewind.
  double FrameTime(const AVFrame& frame) {
    const int64_t stamp = frame.best_effort_timestamp;
    // Stamps count in the stream's time base: 1800 at 1/90000 is 0.02 s. A frame without one is
    // placed one frame length after its predecessor.
    double seconds = stamp != AV_NOPTS_VALUE ? double(stamp) * av_q2d(m_input->streams[m_stream]->time_base)
                                             : m_lastTime + m_frameSeconds;
    if (m_firstTime < 0.0) {
      m_firstTime = seconds;
    }
    m_lastTime = seconds;
    return seconds - m_firstTime;
  }

  // Scales any size and pixel layout the decoder gives into the fixed
  // bottom-up BGR picture (a negative stride writes the rows upwards).
  bool Convert(const AVFrame& frame) {
    // Returns the same scaler while size and layout stay the same; if they change in mid-stream it
    // frees the old one and makes another. That is why m_scaler is a raw pointer, reassigned on
    // each call.
    m_scaler = sws_getCachedContext(m_scaler, frame.width, frame.height, AVPixelFormat(frame.format), m_format.width,
                                    m_format.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_scaler == nullptr) {
      return false;
    }
    // Starts at the last row in memory. With height 480 and pitch 1920 that is byte 479 × 1920 =
    // 919680; each further picture row lies 1920 bytes lower, and the bottom one ends up at byte
    // 0.
    uint8_t* const destination[4] = {m_pixels.data() + size_t(m_format.height - 1) * size_t(m_format.pitch), nullptr,
                                     nullptr, nullptr};
    const int strides[4] = {-m_format.pitch, 0, 0, 0};
    return sws_scale(m_scaler, frame.data, frame.linesize, 0, frame.height, destination, strides) == m_format.height;
  }

  // Waits until the frame is due; false when a stop or rewind came first.
  bool WaitUntil(double seconds) {
    const auto due = m_clockStart + std::chrono::duration_cast<TClock::duration>(
                                        std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0));
    std::unique_lock<std::mutex> hold(m_mutex);
    // A due time already past returns without sleeping, so late frames are delivered at once, one
    // after another, rather than dropped. The mutex is released during the sleep and again before
    // DeliverFrame.
    m_wake.wait_until(hold, due, [this] { return m_stopRequested || m_rewindRequested; });
    return !m_stopRequested && !m_rewindRequested;
  }

  void WaitAtEnd() {
    std::unique_lock<std::mutex> hold(m_mutex);
    m_completed = true;
    // The condition leaves both flags as they are; Play's loop then acts on them, a stop before a
    // rewind.
    m_wake.wait(hold, [this] { return m_stopRequested || m_rewindRequested; });
  }

  TFormatPtr m_input;
  TCodecPtr m_decoder;
  int m_stream;
  // Not owned, and called on the player's thread, so it must outlive the player or at least its
  // last Stop.
  TVideoSink* m_sink;
  TVideoFormat m_format;
  TFramePtr m_frame;
  TPacketPtr m_packet;
  // One picture, reused for each frame: the pointer given to DeliverFrame shows the next picture
  // as soon as that one is converted.
  std::vector<uint8_t> m_pixels;
  SwsContext* m_scaler = nullptr;
  double m_frameSeconds;

  // The player's thread alone.
  bool m_draining = false;
  TClock::time_point m_clockStart;
  double m_firstTime = -1.0;
  double m_lastTime = 0.0;

  // Shared with the owner, under m_mutex.
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopRequested = false;
  bool m_rewindRequested = false;
  bool m_completed = false;
  std::thread m_thread;
};

// Encodes RGB pictures into one video stream. The order is Prepare once, AddFrame per picture,
// then Finish. It owns the output context from construction on, so destroying it at any stage
// closes the file; without Finish the file gets no trailer.
class TFfmpegWriter : public TVideoWriter {
 public:
  TFfmpegWriter(AVFormatContext* output, TCodecPtr encoder, AVStream* stream)
      : m_output(output), m_encoder(std::move(encoder)), m_stream(stream) {}

  ~TFfmpegWriter() override { Close(); }

  bool Prepare(std::string* error) {
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (m_frame == nullptr || m_packet == nullptr) {
      *error = "out of memory";
      return false;
    }
    // av_frame_get_buffer sizes the planes from these three fields, so they must be set first.
    m_frame->format = m_encoder->pix_fmt;
    m_frame->width = m_encoder->width;
    m_frame->height = m_encoder->height;
    const int made = av_frame_get_buffer(m_frame.get(), 0);
    if (made < 0) {
      *error = "cannot make a frame: " + ErrorText(made);
      return false;
    }
    m_scaler.reset(sws_getContext(m_encoder->width, m_encoder->height, AV_PIX_FMT_RGB24, m_encoder->width,
                                  m_encoder->height, m_encoder->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (m_scaler == nullptr) {
      *error = "cannot convert the frames for the encoder";
      return false;
    }
    return true;
  }

  bool AddFrame(const uint8_t* rgb, std::string* error) override {
    // The encoder may still hold a reference to the last picture's buffer. In that case this gives
    // the frame a buffer of its own, so drawing the next picture cannot alter the earlier one.
    const int writable = av_frame_make_writable(m_frame.get());
    if (writable < 0) {
      *error = ErrorText(writable);
      return false;
    }
    const uint8_t* const source[4] = {rgb, nullptr, nullptr, nullptr};
    // The caller's rows are packed top-down without padding: a width of 640 means exactly 1920
    // bytes per row.
    const int strides[4] = {m_encoder->width * 3, 0, 0, 0};
    sws_scale(m_scaler.get(), source, strides, 0, m_encoder->height, m_frame->data, m_frame->linesize);
    // Counts frames, in units of one frame's duration: at 25 frames per second, frame 50 is shown
    // at 2 s.
    m_frame->pts = m_nextPts++;
    return Encode(m_frame.get(), error);
  }

  bool Finish(std::string* error) override {
    // A null frame flushes the pictures the encoder still holds. They must be written before the
    // trailer, which closes the stream data.
    bool ok = Encode(nullptr, error);
    if (ok) {
      const int written = av_write_trailer(m_output);
      if (written < 0) {
        *error = "cannot finish the file: " + ErrorText(written);
        ok = false;
      }
    }
    // Done on failure too, so the file is closed once Finish returns, whatever the result.
    Close();
    return ok;
  }

 private:
  // Sends a frame (null: the end) and writes every packet that comes out.
  bool Encode(const AVFrame* frame, std::string* error) {
    int result = avcodec_send_frame(m_encoder.get(), frame);
    if (result < 0) {
      *error = "cannot encode a frame: " + ErrorText(result);
      return false;
    }
    while ((result = avcodec_receive_packet(m_encoder.get(), m_packet.get())) >= 0) {
      // Converts from frame counts to the unit the container settled on when its header was
      // written. With 25 frames per second and a stream unit of 1/1000, a stamp of 50 becomes
      // 2000.
      av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_stream->time_base);
      m_packet->stream_index = m_stream->index;
      result = av_interleaved_write_frame(m_output, m_packet.get());
      if (result < 0) {
        *error = "cannot write a frame: " + ErrorText(result);
        return false;
      }
    }
    // EAGAIN means the encoder wants another frame first, the normal end after AddFrame; EOF means
    // it is fully flushed, the normal end after Finish.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
  }

  void Close() {
    if (m_output != nullptr) {
      avio_closep(&m_output->pb);
      avformat_free_context(m_output);
      // Makes a second call harmless: Finish closes, and the destructor calls Close again.
      m_output = nullptr;
    }
  }

  AVFormatContext* m_output;
  TCodecPtr m_encoder;
  // Belongs to m_output and is freed with it, so it is invalid after Close.
  AVStream* m_stream;
  TFramePtr m_frame;
  TPacketPtr m_packet;
  std::unique_ptr<SwsContext, TScalerFreer> m_scaler;
  int64_t m_nextPts = 0;
};

bool EndsWith(const std::string& text, const char* end) {
  const std::string tail(end);
  // The size test comes first because the subtraction is unsigned and would wrap for a short name.
  // "a.ogv" is compared from position 1. Case counts, so ".OGV" does not match.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::unique_ptr<TVideoPlayer> OpenPlayer(const char* path, TVideoSink* sink, TVideoOpenResult* result, int32_t* code,
                                         std::string* error) {
  *code = 0;
  QuietLibraries();
  AVFormatContext* opened = nullptr;
  // Always a local file: a name that looks like a URL is not fetched.
  const std::string url = std::string("file:") + path;
  const int openResult = avformat_open_input(&opened, url.c_str(), nullptr, nullptr);
  if (openResult < 0) {
    *result = openResult == AVERROR(ENOENT) ? TVideoOpenResult::FileNotFound : TVideoOpenResult::Unreadable;
    *code = openResult;
    *error = ErrorText(openResult);
    return nullptr;
  }
  // From here each early return closes the input. On a failed open the library has already freed
  // the context, so nothing needed closing above.
  TFormatPtr input(opened);
  *result = TVideoOpenResult::Unreadable;
  int found = avformat_find_stream_info(input.get(), nullptr);
  if (found >= 0) {
    found = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  }
  if (found < 0) {
    *code = found;
    *error = "no video stream: " + ErrorText(found);
    return nullptr;
  }
  const int stream = found;
  const AVCodecParameters* parameters = input->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  // Pictures larger than this are no trailer; refusing them keeps the
  // frame buffers' sizes far from overflowing.
  constexpr int kMaxSide = 8192;
  if (codec == nullptr || parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxSide ||
      parameters->height > kMaxSide) {
    *code = AVERROR_DECODER_NOT_FOUND;
    *error = "no decoder for the video, or no picture size";
    return nullptr;
  }
  TCodecPtr decoder(avcodec_alloc_context3(codec));
  // A failed allocation is turned into a library code, so one test below covers all three steps.
  int made = decoder != nullptr ? avcodec_parameters_to_context(decoder.get(), parameters) : AVERROR(ENOMEM);
  if (made >= 0) {
    made = avcodec_open2(decoder.get(), codec, nullptr);
  }
  if (made < 0) {
    *code = made;
    *error = "cannot open the decoder: " + ErrorText(made);
    return nullptr;
  }
  TVideoFormat format;
  format.width = parameters->width;
  format.height = parameters->height;
  format.pitch = VideoRowPitch(format.width);
  // The sink learns the format before a player exists, and so before any frame. The player keeps
  // this size even if the decoder later changes its own.
  if (!sink->SetFormat(format)) {
    *result = TVideoOpenResult::SinkRefused;
    *error = "the sink refused the format";
    return nullptr;
  }
  *result = TVideoOpenResult::Ok;
  error->clear();
  return std::make_unique<TFfmpegPlayer>(std::move(input), std::move(decoder), stream, sink, format);
}

std::unique_ptr<TVideoWriter> CreateWriter(const char* path, int32_t width, int32_t height, int32_t framesPerSecond,
                                           int32_t bitsPerSecond, std::string* error) {
  QuietLibraries();
  const std::string name(path);
  const bool webm = EndsWith(name, ".webm");
  const bool ogg = EndsWith(name, ".ogv") || EndsWith(name, ".ogg");
  if (!webm && !ogg) {
    *error = "the name ends neither in .webm nor in .ogv or .ogg";
    return nullptr;
  }
  // YUV420P stores colour at half the width and half the height, which needs even sides.
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || framesPerSecond <= 0) {
    *error = "the size must be even and the frame rate positive";
    return nullptr;
  }
  const AVCodec* codec = avcodec_find_encoder_by_name(webm ? "libvpx" : "libtheora");
  if (codec == nullptr) {
    *error = webm ? "this FFmpeg has no VP8 encoder" : "this FFmpeg has no Theora encoder";
    return nullptr;
  }
  AVFormatContext* output = nullptr;
  int result = avformat_alloc_output_context2(&output, nullptr, webm ? "webm" : "ogg", path);
  if (result < 0 || output == nullptr) {
    *error = "cannot make the container: " + ErrorText(result);
    return nullptr;
  }
  // Bit-exact output: no library version or random identifier in the file.
  output->flags |= AVFMT_FLAG_BITEXACT;
  AVStream* stream = avformat_new_stream(output, nullptr);
  TCodecPtr encoder(avcodec_alloc_context3(codec));
  if (stream == nullptr || encoder == nullptr) {
    // No owner holds the output yet, so the failure paths up to the writer's creation free it by
    // hand; the encoder frees itself.
    avformat_free_context(output);
    *error = "out of memory";
    return nullptr;
  }
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = AVRational{1, framesPerSecond};
  encoder->framerate = AVRational{framesPerSecond, 1};
  encoder->bit_rate = bitsPerSecond;
  // At most two seconds between key frames: 50 frames at 25 per second.
  encoder->gop_size = framesPerSecond * 2;
  // One thread: the same input gives the same bytes.
  encoder->thread_count = 1;
  encoder->flags |= AV_CODEC_FLAG_BITEXACT;
  if (output->oformat->flags & AVFMT_GLOBALHEADER) {
    // Such containers keep the codec's setup data in their header instead of in the stream. The
    // encoder must know this before it is opened.
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (webm) {
    av_opt_set(encoder->priv_data, "deadline", "good", 0);
    av_opt_set_int(encoder->priv_data, "cpu-used", 4, 0);
  }
  result = avcodec_open2(encoder.get(), codec, nullptr);
  if (result >= 0) {
    // Copied after opening, because the encoder produces its setup data while opening and the
    // container header needs it.
    result = avcodec_parameters_from_context(stream->codecpar, encoder.get());
  }
  if (result < 0) {
    avformat_free_context(output);
    *error = "cannot open the encoder: " + ErrorText(result);
    return nullptr;
  }
  stream->time_base = encoder->time_base;
  stream->avg_frame_rate = encoder->framerate;
  // Creates or empties the file, so it waits until the encoder has accepted the settings; a
  // refused size or rate leaves an existing file untouched.
  result = avio_open(&output->pb, path, AVIO_FLAG_WRITE);
  if (result < 0) {
    avformat_free_context(output);
    *error = "cannot open the file: " + ErrorText(result);
    return nullptr;
  }
  result = avformat_write_header(output, nullptr);
  // Made before the header's result is tested: the writer now owns the output, and both returns
  // below close the file through its destructor.
  auto writer = std::make_unique<TFfmpegWriter>(output, std::move(encoder), stream);
  if (result < 0) {
    *error = "cannot write the header: " + ErrorText(result);
    return nullptr;
  }
  if (!writer->Prepare(error)) {
    return nullptr;
  }
  return writer;
}

const TVideoBackend kBackend{OpenPlayer, CreateWriter};

}  // namespace
}  // namespace platform

// The module's one entry point, looked up by name when it is loaded.
extern "C" __attribute__((visibility("default"))) const platform::TVideoBackend* ZephraneVideoBackend() {
  // The table and the code of the players and writers live in this module, so it must stay loaded
  // while any of them exists.
  return &platform::kBackend;
}
