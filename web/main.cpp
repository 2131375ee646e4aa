// The show in a web page: the player on the page's clock and its waits. The
// program runs in the browser's own thread; each wait (an animation frame, a
// moment for the page's events, the next command) suspends it where it
// stands and gives the thread back to the page (Asyncify), so the show keeps
// its nested loops. The page script (zenoflux-page.js) holds the canvas, the
// controls and the command queue; see its Module.zf* functions.
#include <emscripten.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "player/controls.h"
#include "player/crt_look.h"
#include "player/crt_look_gl.h"
#include "player/overlay_text.h"
#include "player/scene_table.h"
#include "player/study.h"
#include "web/player.h"

// clang-format off
EM_JS(double, PageNow, (), { return performance.now(); });
EM_ASYNC_JS(double, PageAnimationFrame, (), { return await Module.zfAnimationFrame(); });
EM_ASYNC_JS(void, PageBreathe, (), { await Module.zfBreathe(); });
EM_ASYNC_JS(void, PageWaitForCommand, (), { await Module.zfWaitForCommand(); });
EM_JS(int, PageTakeRequest, (double* value), {
  const c = Module.zfTakeCommand();
  if (c === null) return -1;
  HEAPF64[value >> 3] = c.value;
  return c.kind;
});
EM_JS(void, PagePresent, (double frame, int mode, int width, int height, const char* hash, const uint8_t* rgba), {
  Module.zfPresent(frame, mode, width, height, UTF8ToString(hash), HEAPU8.subarray(rgba, rgba + width * height * 4));
});
EM_JS(void, PagePublish, (double frame, double seconds, int paused, int ended, int seeking, double target,
                          double runFrame, int landed, double notShown, int exitCode, const char* title,
                          const char* detail, const char* time, int speed, int study, int written,
                          int overlayHeld), {
  Module.zfPublish({frame, seconds, paused: !!paused, ended: !!ended, seeking: !!seeking, target, runFrame,
                    landed: !!landed, notShown, exitCode, title: UTF8ToString(title),
                    detail: UTF8ToString(detail), time: UTF8ToString(time), speed, study: !!study,
                    written: !!written, overlayHeld: !!overlayHeld});
});
EM_JS(void, PageStudy, (const char* json), { Module.zfStudy(JSON.parse(UTF8ToString(json))); });
EM_JS(void, PageTimeline, (const uint32_t* memory, const uint32_t* colours, const uint32_t* ports, int n), {
  Module.zfTimeline(HEAPU32.slice(memory >> 2, (memory >> 2) + n), HEAPU32.slice(colours >> 2, (colours >> 2) + n),
                    HEAPU32.slice(ports >> 2, (ports >> 2) + n));
});
EM_JS(void, PageTrace, (const char* line), { Module.zfTrace(UTF8ToString(line)); });
EM_JS(void, PageConsole, (const char* text), { Module.zfConsole(UTF8ToString(text)); });
EM_JS(double, PageSetting, (const char* name), { return Module.zfSetting(UTF8ToString(name)); });
EM_JS(void, PageNotice, (const char* text), { Module.zfNotice(UTF8ToString(text)); });
EM_JS(void, PageHelpLine, (const char* keys, const char* does), {
  Module.zfHelpLine(UTF8ToString(keys), UTF8ToString(does));
});
EM_JS(void, PageLookReady, (), { Module.zfLookReady(); });
EM_JS(void, PageScene, (int index, double firstFrame, double seconds, const char* name), {
  Module.zfScene(index, firstFrame, seconds, UTF8ToString(name));
});
EM_JS(void, PageShowLength, (double lastFrame, double seconds), { Module.zfShowLength(lastFrame, seconds); });
EM_JS(void, PageCommand, (int kind, const char* name), { Module.zfCommand(kind, UTF8ToString(name)); });
EM_JS(void, PageBinding, (const char* key, const char* button, int kind, double value, int repeats), {
  Module.zfBinding(key ? UTF8ToString(key) : null, button ? UTF8ToString(button) : null, kind, value, !!repeats);
});
// clang-format on

namespace zenoflux::web {
namespace {

// Where the page puts the program's file before the program starts.
constexpr const char* DosFolder = "/dos";

// A string as JSON writes it.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "," : "") + Json(lines[i]);
  return out + "]";
}

// The panel as the page's script takes it.
std::string PanelJson(const StudyPanel& p) {
  const FrameFigures& f = p.figures;
  std::string colours, changed, written, selected, values;
  for (size_t e = 0; e < 256; ++e) {
    const Rgb6Entry& c = p.colours[e];
    colours +=
        (e ? "," : "") + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
    changed += p.changed[e] ? '1' : '0';
    written += p.written[e] ? '1' : '0';
    selected += p.selected[e] ? '1' : '0';
  }
  for (size_t v = 0; v < 16; ++v) values += (v ? "," : "") + std::to_string(p.entryOfValue[v]);
  return "{\"place\":" + JsonList(p.place) + ",\"adapter\":" + JsonList(p.adapter) +
         ",\"counts\":" + JsonList(p.counts) + ",\"registers\":" + JsonList(p.registers) + ",\"colours\":[" +
         colours + "],\"changed\":\"" + changed + "\",\"written\":\"" + written + "\",\"selected\":\"" +
         selected + "\",\"sixteen\":" + (p.sixteenColours ? "true" : "false") + ",\"entryOfValue\":[" +
         values + "],\"values\":" + JsonList(p.values) +
         ",\"figures\":{\"frame\":" + std::to_string(f.frame) + ",\"start\":" + std::to_string(f.start) +
         ",\"memoryWrites\":" + std::to_string(f.memoryWrites) +
         ",\"memoryReads\":" + std::to_string(f.memoryReads) +
         ",\"coloursWritten\":" + std::to_string(f.coloursWritten) +
         ",\"coloursChanged\":" + std::to_string(f.coloursChanged) +
         ",\"portWrites\":" + std::to_string(f.portWrites) +
         ",\"statusReads\":" + std::to_string(f.statusReads) + "}}";
}

class BrowserPage : public PageHost {
 public:
  double Now() override { return PageNow(); }
  double NextAnimationFrame() override { return PageAnimationFrame(); }
  void Breathe() override { PageBreathe(); }
  void WaitForCommand() override { PageWaitForCommand(); }
  bool TakeRequest(Request& request) override {
    double value = 0;
    const int kind = PageTakeRequest(&value);
    if (kind < 0 || kind >= CommandCount) return false;
    request = Request{Command(kind), value};
    return true;
  }
  void Present(const Presented& p) override {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, p.hash);
    PagePresent(double(p.frame), p.mode, p.width, p.height, hash, p.rgba);
  }
  void Publish(const Status& s) override {
    const uint64_t at = s.seeking ? s.target : std::max<uint64_t>(s.frame, 1);
    PagePublish(double(s.frame), ShowTimeOfFrame(s.frame), s.paused, s.ended, s.seeking, double(s.target),
                double(s.runFrame), s.landed, double(s.notShown), s.exitCode, s.overlay.title.c_str(),
                s.overlay.detail.c_str(), ShowTimeText(ShowTimeOfFrame(at)).c_str(), s.speed, s.study,
                s.written, s.overlayHeld);
  }
  void Study(const StudyPanel& panel) override { PageStudy(PanelJson(panel).c_str()); }
  void Timeline(const ShowCounts& c) override {
    PageTimeline(c.memoryWrites.data(), c.coloursChanged.data(), c.portWrites.data(), int(c.frames()));
  }
  void Trace(const std::string& line) override { PageTrace(line.c_str()); }
  void Console(const std::string& text) override { PageConsole(text.c_str()); }
};

}  // namespace
}  // namespace zenoflux::web

// The monitor's look, for the page's script: the page keeps the look chosen
// (as its name) and draws it with WebGL 2 from the same shader and the same
// plan as the window's. The script writes the name it asks about into
// zfLookBuffer() and reads the answers as text.
namespace {
char lookName[64];
std::vector<uint8_t> lookSource, lookRgb, lookDrawn, lookRgba;
zenoflux::CrtLook lookDrawer;
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* zfLookBuffer() { return lookName; }

// Where a frame stands along the show's seek bars and timeline (0 to 1), and
// the frame at a place along them: the player core's mapping, the one the
// window's and the terminal's bars use.
EMSCRIPTEN_KEEPALIVE double zfSeekBarFraction(double frame) {
  return zenoflux::SeekBarFraction(uint64_t(frame));
}
EMSCRIPTEN_KEEPALIVE double zfSeekBarFrame(double fraction) {
  return double(zenoflux::SeekBarFrame(fraction));
}

// The name of the look in the buffer as LookText writes it, or "" when it
// names none.
EMSCRIPTEN_KEEPALIVE const char* zfLookText() {
  static std::string out;
  zenoflux::Look look;
  out = zenoflux::ParseLook(lookName, look) ? zenoflux::LookText(look) : "";
  return out.c_str();
}

// The look the look key steps to from the one in the buffer.
EMSCRIPTEN_KEEPALIVE const char* zfNextLook() {
  static std::string out;
  zenoflux::Look look;
  if (!zenoflux::ParseLook(lookName, look)) look = zenoflux::Look{};
  out = zenoflux::LookText(zenoflux::NextLook(look));
  return out.c_str();
}

// What the look in the buffer draws for a picture of w x h on a canvas of W x H device
// pixels, as JSON: {"monitor": false} for the sharp picture, else the
// values of the look's uniforms by name, {"monitor": true, "uniforms":
// {"uSource": [w, h], ...}}.
EMSCRIPTEN_KEEPALIVE const char* zfLookPlan(int w, int h, int W, int H) {
  using namespace zenoflux;
  static std::string out;
  Look look;
  if (!ParseLook(lookName, look)) look = Look{};
  if (!PlanLook(look, h, W, H).monitor) {
    out = "{\"monitor\":false}";
    return out.c_str();
  }
  const CrtUniforms u = CrtLookUniforms(w, h, Box{0, 0, W, H}, H, look);
  char json[1024];
  std::snprintf(json, sizeof json,
                "{\"monitor\":true,\"uniforms\":{\"uPicture\":0,\"uSource\":[%d,%d],\"uScanLines\":%d,"
                "\"uBox\":[%d,%d,%d,%d],\"uOutputHeight\":%d,\"uGamma\":%.9g,\"uSpotAcross\":%.9g,"
                "\"uSpotNarrow\":%.9g,\"uSpotWide\":%.9g,\"uMask\":%d,\"uTriad\":%.9g,\"uDotRow\":%.9g,"
                "\"uMaskDepth\":%.9g,\"uVignette\":%d,\"uVignetteAmount\":%.9g,\"uCurvature\":%d,"
                "\"uCurvatureAmount\":%.9g}}",
                u.source[0], u.source[1], u.scanLines, u.box[0], u.box[1], u.box[2], u.box[3], u.outputHeight,
                double(u.gamma), double(u.spotAcross), double(u.spotNarrow), double(u.spotWide), u.mask,
                double(u.triad), double(u.dotRow), double(u.maskDepth), u.vignette, double(u.vignetteAmount),
                u.curvature, double(u.curvatureAmount));
  out = json;
  return out.c_str();
}

// The look's shader for WebGL 2 (GLSL ES 3.00): the vertex stage or the
// fragment stage.
EMSCRIPTEN_KEEPALIVE const char* zfLookShader(int vertex) {
  static std::string out;
  out = zenoflux::CrtShaderHeader(true, vertex != 0) + zenoflux::CrtLookShaderSource;
  return out.c_str();
}

// Where the page draws the look by processor: the picture is w x h RGBA
// bytes written into the block zfLookPicture gives, and zfLookDraw returns
// the look in the buffer drawn from it at W x H, as RGBA bytes.
EMSCRIPTEN_KEEPALIVE uint8_t* zfLookPicture(int w, int h) {
  lookSource.resize(size_t(w) * size_t(h) * 4);
  return lookSource.data();
}

EMSCRIPTEN_KEEPALIVE uint8_t* zfLookDraw(int w, int h, int W, int H) {
  using namespace zenoflux;
  Look look;
  if (!ParseLook(lookName, look)) look = Look{};
  const size_t n = size_t(w) * size_t(h);
  lookRgb.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    lookRgb[3 * i] = lookSource[4 * i];
    lookRgb[3 * i + 1] = lookSource[4 * i + 1];
    lookRgb[3 * i + 2] = lookSource[4 * i + 2];
  }
  const size_t N = size_t(W) * size_t(H);
  lookDrawn.resize(N * 3);
  lookDrawer.Draw(lookRgb.data(), w, h, lookDrawn.data(), W, H, look);
  lookRgba.resize(N * 4);
  web::RgbToRgba(lookDrawn.data(), N, lookRgba.data());
  return lookRgba.data();
}

}  // extern "C"

int main() {
  using namespace zenoflux;
  web::Player::Settings settings;
  settings.machine.directory = web::DosFolder;
  settings.machine.clockHundredths = uint32_t(PageSetting("clock"));
  // Where to start: ?scene=N or ?frame=K. The page's script sets a setting
  // it could not read to -1; each one that cannot be used is said on the
  // page, and the show starts at its first frame. Given both, the scene
  // is taken, and the page says so.
  const double scene = PageSetting("scene"), frame = PageSetting("frame");
  const std::string last = std::to_string(LastShowFrame);
  const bool sceneTaken = scene >= 1 && scene <= double(SceneTable.size()) && scene == double(int(scene));
  const bool frameTaken = frame >= 1 && frame <= double(LastShowFrame) && frame == double(uint64_t(frame));
  if (scene != 0 && !sceneTaken)
    PageNotice("?scene= takes a scene from 1 to 12; the show starts at its first frame.");
  if (frame != 0 && !frameTaken) {
    PageNotice(("?frame= takes a frame from 1 to " + last + "; the show starts at its first frame.").c_str());
  }
  if (sceneTaken) {
    settings.startFrame = SceneTable[size_t(scene) - 1].firstFrame;
    if (frameTaken) PageNotice("?scene= and ?frame= are both given; the show starts at the scene.");
  } else if (frameTaken && scene == 0) {
    settings.startFrame = uint64_t(frame);
  }
  settings.startPaused = PageSetting("paused") != 0;
  settings.trace = PageSetting("trace") != 0;
  for (size_t i = 0; i < SceneTable.size(); ++i) {
    PageScene(int(i), double(SceneTable[i].firstFrame), ShowTimeOfFrame(SceneTable[i].firstFrame),
              SceneTable[i].name);
  }
  PageShowLength(double(LastShowFrame), ShowTimeOfFrame(LastShowFrame + 1));
  // The commands by name, and the page's keys and buttons from the key map.
  for (int kind = 0; kind < CommandCount; ++kind) PageCommand(kind, CommandName(Command(kind)));
  for (const Binding& b : Bindings) {
    if ((b.views & OnPage) == 0) continue;
    bool button = b.button != nullptr;
    for (const Key key : b.keys) {
      const char* name = PageKeyName(key);
      if (key == Key::None || name == nullptr) continue;
      PageBinding(name, button ? b.button : nullptr, int(b.request.command), b.request.value, b.repeats);
      button = false;
    }
    if (button) PageBinding(nullptr, b.button, int(b.request.command), b.request.value, false);
  }
  for (const HelpLine& line : HelpLines(OnPage)) PageHelpLine(line.keys.c_str(), line.does.c_str());
  PageLookReady();
  web::BrowserPage page;
  web::Player player(settings, page);
  player.Run();
  return 0;
}
