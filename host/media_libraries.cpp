// The program's own entry points into the window's library and the video's
// libraries: each loads its library the first time one of them is called
// and goes on into the function of that name there. The program is linked
// with these instead of the libraries themselves (tests and benchmarks link
// the libraries). Each declaration comes from the library's own header, so a
// signature here that differs from it does not compile.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "host/media_libraries.h"

namespace zenoflux {
namespace {

// Returns a handle that is never null: a failed load leaves by LibraryMissing instead, so callers
// need no check of their own. The words in what serve the message alone. No caller here closes a
// handle, because the function pointers found through it stay in statics and must remain valid
// until the program ends.
void* Open(const char* file, const char* what) {
  // RTLD_NOW resolves the library's own undefined functions during the load, so a library that
  // lacks one fails here, with a message, and not in the middle of some later call. RTLD_LOCAL
  // keeps its names from being used to resolve libraries loaded afterwards; the program reaches
  // them through the handle.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its text as it returns it, so it is called once and the pointer kept. It may
    // also return null, from which a std::string must not be built; hence the choice in the
    // message below.
    const char* why = dlerror();
    // For the window this reads "cannot load the window's library libSDL2-2.0.so.0", then a colon
    // and the loader's reason if it gave one.
    throw LibraryMissing("cannot load " + std::string(what) + " " + file +
                         (why != nullptr ? std::string(": ") + why : std::string()));
  }
  return handle;
}

// Looks a name up through a handle from Open. The file argument does not take part in the search
// and is only named in the message. A function absent from the installed library is therefore
// reported when that function is first called, while the others found in the library go on
// working.
void* Find(void* library, const char* file, const char* name) {
  void* symbol = dlsym(library, name);
  // Null is taken to mean absent, which holds for functions: none of those looked up here has a
  // null address. Without this test the caller would jump through a null pointer.
  if (symbol == nullptr) throw LibraryMissing(std::string(file) + " has no function " + name);
  return symbol;
}

// Each library is loaded once, by the first call that needs it.
constexpr const char* WindowFile = "libSDL2-2.0.so.0";
// The name of this function is half of a contract with LAZY, which pastes its first argument and
// Symbol together: Window there calls WindowSymbol here. A further library needs a function named
// in the same way, in this namespace.
void* WindowSymbol(const char* name) {
  // A static local is initialised once even when several threads arrive together; the others wait
  // for the first. If Open throws, the static stays uninitialised, and the next call tries the
  // load again.
  static void* const library = Open(WindowFile, "the window's library");
  return Find(library, WindowFile, name);
}

// libavformat brings libavcodec and libavutil with it, and a symbol is
// looked up in those too.
constexpr const char* VideoFile = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

// The video's libraries write log lines of their own to standard error. The
// program says in one line what went wrong, so theirs are dropped, unless
// ZENOFLUX_LIBRARY_LOG in the environment asks for them (to look into a
// failure).
void DropLogLine(void*, int, const char*, va_list) {}

// Loads the video's library and settles its logging in one step. It runs as the initialiser of the
// static in VideoSymbol, so the log callback is in place before any function found through
// VideoSymbol can run. FilterSymbol does not come through here and sets no callback itself.
void* OpenVideo() {
  void* const library = Open(VideoFile, "the video's library");
  // Read once, at the load; a later change of the environment has no effect. Unset and empty both
  // mean no log, and any other value, even 0, leaves the library's own callback in place.
  const char* wanted = std::getenv("ZENOFLUX_LIBRARY_LOG");
  if (wanted == nullptr || *wanted == '\0') {
    // Goes to Find with the handle in hand and not through VideoSymbol, whose static is still
    // being initialised at this point: entering it again from here would be undefined behaviour.
    // The decltype takes only the type from the header, so nothing has to be linked for it.
    const auto setLog =
        reinterpret_cast<decltype(&av_log_set_callback)>(Find(library, VideoFile, "av_log_set_callback"));
    // The library keeps this pointer and calls it for its later log lines, so it has to be a plain
    // function that exists as long as the program does.
    setLog(DropLogLine);
  }
  return library;
}

// Serves the LAZY lines marked Video, among them the av_ functions that live in libavutil and the
// avcodec_ ones: a search through a dlopen handle also covers the libraries that one depends on.
void* VideoSymbol(const char* name) {
  // If OpenVideo throws, for the library or for its log function, this stays uninitialised and the
  // next video call starts over.
  static void* const library = OpenVideo();
  return Find(library, VideoFile, name);
}

// The clips' filters (the palette of a GIF or an APNG).
constexpr const char* FilterFile = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);
// Serves the LAZY lines marked Filter. The av_buffersrc_ and av_buffersink_ functions belong here
// too in spite of their prefix, since libavfilter is what defines them. A run that uses none of
// these never opens this library.
void* FilterSymbol(const char* name) {
  static void* const library = Open(FilterFile, "the video filters' library");
  return Find(library, FilterFile, name);
}

}  // namespace
}  // namespace zenoflux

// The function `name` of `library`, found at its first call.
#define LAZY(library, result, name, parameters, arguments)                                        \
  extern "C" result name parameters {                                                             \
    static const auto real = reinterpret_cast<decltype(&name)>(zenoflux::library##Symbol(#name)); \
    return real arguments;                                                                        \
  }

// The first line expands to a function SDL_CreateRenderer whose static pointer comes from
// WindowSymbol("SDL_CreateRenderer"). Inside it, &name means the wrapper itself and is used for
// its type only. The last list must repeat the parameters in order: a missing one does not
// compile, but two of the same type exchanged, such as w and h, would. A library function the
// program calls without a line here fails to link. LibraryMissing can leave any of these at its
// first call, and the next call looks again. Functions with variable arguments cannot be forwarded
// this way.
LAZY(Window, SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags),
     (window, index, flags))
LAZY(Window, SDL_Texture*, SDL_CreateTexture,
     (SDL_Renderer * renderer, Uint32 format, int access, int w, int h), (renderer, format, access, w, h))
LAZY(Window, SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
     (title, x, y, w, h, flags))
LAZY(Window, void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
LAZY(Window, void, SDL_ShowWindow, (SDL_Window * window), (window))
LAZY(Window, void, SDL_DestroyTexture, (SDL_Texture * texture), (texture))
LAZY(Window, void, SDL_DestroyWindow, (SDL_Window * window), (window))
LAZY(Window, int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
LAZY(Window, int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
LAZY(Window, const char*, SDL_GetError, (), ())
LAZY(Window, int, SDL_GetNumVideoDrivers, (), ())
LAZY(Window, int, SDL_GetRendererInfo, (SDL_Renderer * renderer, SDL_RendererInfo* info), (renderer, info))
LAZY(Window, int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h), (renderer, w, h))
LAZY(Window, const char*, SDL_GetScancodeName, (SDL_Scancode scancode), (scancode))
LAZY(Window, const char*, SDL_GetVideoDriver, (int index), (index))
LAZY(Window, Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
LAZY(Window, void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
LAZY(Window, void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
LAZY(Window, void, SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y))
LAZY(Window, void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
LAZY(Window, void, SDL_SetWindowBordered, (SDL_Window * window, SDL_bool bordered), (window, bordered))
LAZY(Window, int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window))
LAZY(Window, SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo* info), (window, info))
LAZY(Window, int, SDL_InitSubSystem, (Uint32 flags), (flags))
LAZY(Window, int, SDL_LockTexture, (SDL_Texture * texture, const SDL_Rect* rect, void** pixels, int* pitch),
     (texture, rect, pixels, pitch))
LAZY(Window, int, SDL_PollEvent, (SDL_Event * event), (event))
LAZY(Window, void, SDL_Quit, (), ())
LAZY(Window, void, SDL_QuitSubSystem, (Uint32 flags), (flags))
LAZY(Window, int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer))
LAZY(Window, int, SDL_RenderCopy,
     (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* srcrect, const SDL_Rect* dstrect),
     (renderer, texture, srcrect, dstrect))
LAZY(Window, void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))
LAZY(Window, SDL_bool, SDL_RenderTargetSupported, (SDL_Renderer * renderer), (renderer))
LAZY(Window, SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
LAZY(Window, int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),
     (renderer, r, g, b, a))
LAZY(Window, int, SDL_SetRenderTarget, (SDL_Renderer * renderer, SDL_Texture* texture), (renderer, texture))
LAZY(Window, int, SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode),
     (texture, scaleMode))
LAZY(Window, int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))
LAZY(Window, void, SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h),
     (window, min_w, min_h))
LAZY(Window, void, SDL_UnlockTexture, (SDL_Texture * texture), (texture))
LAZY(Window, int, SDL_UpdateTexture,
     (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
     (texture, rect, pixels, pitch))
LAZY(Window, int, SDL_ConvertPixels,
     (int width, int height, Uint32 src_format, const void* src, int src_pitch, Uint32 dst_format, void* dst,
      int dst_pitch),
     (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch))
LAZY(Window, int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color))
LAZY(Window, SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window))
LAZY(Window, int, SDL_LockSurface, (SDL_Surface * surface), (surface))
LAZY(Window, int, SDL_SetTextureBlendMode, (SDL_Texture * texture, SDL_BlendMode blendMode),
     (texture, blendMode))
LAZY(Window, void, SDL_UnlockSurface, (SDL_Surface * surface), (surface))
LAZY(Window, int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
LAZY(Window, int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int numrects),
     (window, rects, numrects))
LAZY(Window, int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))
LAZY(Window, SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window))
LAZY(Window, void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))
LAZY(Window, int, SDL_GL_GetAttribute, (SDL_GLattr attr, int* value), (attr, value))
LAZY(Window, void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))
LAZY(Window, void*, SDL_GL_GetProcAddress, (const char* proc), (proc))
LAZY(Window, int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context))
LAZY(Window, void, SDL_GL_ResetAttributes, (), ())
LAZY(Window, int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))
LAZY(Window, int, SDL_GL_SetSwapInterval, (int interval), (interval))
LAZY(Window, void, SDL_GL_SwapWindow, (SDL_Window * window), (window))
LAZY(Video, void, av_dict_free, (AVDictionary * *m), (m))
LAZY(Video, int, av_dict_set, (AVDictionary * *pm, const char* key, const char* value, int flags),
     (pm, key, value, flags))
LAZY(Video, AVFrame*, av_frame_alloc, (), ())
LAZY(Video, void, av_frame_free, (AVFrame * *frame), (frame))
LAZY(Video, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
LAZY(Video, int, av_frame_make_writable, (AVFrame * frame), (frame))
LAZY(Video, int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
LAZY(Video, void, av_log_set_level, (int level), (level))
LAZY(Video, int, av_opt_set, (void* obj, const char* name, const char* val, int search_flags),
     (obj, name, val, search_flags))
LAZY(Video, AVPacket*, av_packet_alloc, (), ())
LAZY(Video, void, av_packet_free, (AVPacket * *pkt), (pkt))
LAZY(Video, void, av_packet_rescale_ts, (AVPacket * pkt, AVRational tb_src, AVRational tb_dst),
     (pkt, tb_src, tb_dst))
LAZY(Video, int, av_strerror, (int errnum, char* errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size))
LAZY(Video, int, av_write_trailer, (AVFormatContext * s), (s))
LAZY(Video, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
LAZY(Video, const AVCodec*, avcodec_find_encoder, (enum AVCodecID id), (id))
LAZY(Video, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name))
LAZY(Video, void, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
LAZY(Video, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
     (avctx, codec, options))
LAZY(Video, int, avcodec_parameters_from_context, (AVCodecParameters * par, const AVCodecContext* codec),
     (par, codec))
LAZY(Video, int, avcodec_receive_packet, (AVCodecContext * avctx, AVPacket* avpkt), (avctx, avpkt))
LAZY(Video, int, avcodec_send_frame, (AVCodecContext * avctx, const AVFrame* frame), (avctx, frame))
LAZY(Video, int, avformat_alloc_output_context2,
     (AVFormatContext * *ctx, const AVOutputFormat* oformat, const char* format_name, const char* filename),
     (ctx, oformat, format_name, filename))
LAZY(Video, void, avformat_free_context, (AVFormatContext * s), (s))
LAZY(Video, AVStream*, avformat_new_stream, (AVFormatContext * s, const AVCodec* c), (s, c))
LAZY(Video, int, avformat_write_header, (AVFormatContext * s, AVDictionary** options), (s, options))
LAZY(Video, int, avio_closep, (AVIOContext * *s), (s))
LAZY(Video, void, avio_flush, (AVIOContext * s), (s))
LAZY(Video, int, avio_open, (AVIOContext * *s, const char* url, int flags), (s, url, flags))
LAZY(Video, int, av_opt_set_int, (void* obj, const char* name, int64_t val, int search_flags),
     (obj, name, val, search_flags))
LAZY(Video, int, av_opt_set_q, (void* obj, const char* name, AVRational val, int search_flags),
     (obj, name, val, search_flags))
LAZY(Video, void*, av_mallocz, (size_t size), (size))
LAZY(Video, void*, av_malloc_array, (size_t nmemb, size_t size), (nmemb, size))
LAZY(Video, char*, av_strdup, (const char* s), (s))
LAZY(Video, void, av_frame_unref, (AVFrame * frame), (frame))
LAZY(Filter, AVFilterGraph*, avfilter_graph_alloc, (), ())
LAZY(Filter, void, avfilter_graph_free, (AVFilterGraph * *graph), (graph))
LAZY(Filter, const AVFilter*, avfilter_get_by_name, (const char* name), (name))
LAZY(Filter, int, avfilter_graph_create_filter,
     (AVFilterContext * *filt_ctx, const AVFilter* filt, const char* name, const char* args, void* opaque,
      AVFilterGraph* graph_ctx),
     (filt_ctx, filt, name, args, opaque, graph_ctx))
LAZY(Filter, AVFilterInOut*, avfilter_inout_alloc, (), ())
LAZY(Filter, void, avfilter_inout_free, (AVFilterInOut * *inout), (inout))
LAZY(Filter, int, avfilter_graph_parse_ptr,
     (AVFilterGraph * graph, const char* filters, AVFilterInOut** inputs, AVFilterInOut** outputs,
      void* log_ctx),
     (graph, filters, inputs, outputs, log_ctx))
LAZY(Filter, int, avfilter_graph_config, (AVFilterGraph * graphctx, void* log_ctx), (graphctx, log_ctx))
LAZY(Filter, int, av_buffersrc_add_frame_flags, (AVFilterContext * buffer_src, AVFrame* frame, int flags),
     (buffer_src, frame, flags))
LAZY(Filter, int, av_buffersink_get_frame, (AVFilterContext * ctx, AVFrame* frame), (ctx, frame))
