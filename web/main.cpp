// The show in a web page: the player on the page's clock and its waits. The
// program runs in the browser's own thread; each wait (an animation frame, a
// moment for the page's events, the next command) suspends it where it
// stands and gives the thread back to the page (Asyncify), so the show keeps
// its nested loops. The page script (zenoflux-page.js) holds the canvas, the
// controls and the command queue; see its Module.zf* functions.
#include <emscripten.h>

#include <cinttypes>
#include <cstdio>

#include "host/scene_table.h"
#include "web/player.h"

// clang-format off
EM_JS(double, PageNow, (), { return performance.now(); });
EM_ASYNC_JS(double, PageAnimationFrame, (), { return await Module.zfAnimationFrame(); });
EM_ASYNC_JS(void, PageBreathe, (), { await Module.zfBreathe(); });
EM_ASYNC_JS(void, PageWaitForCommand, (), { await Module.zfWaitForCommand(); });
EM_JS(int, PageTakeCommand, (double* value), {
  const c = Module.zfTakeCommand();
  if (c === null) return -1;
  HEAPF64[value >> 3] = c.value;
  return c.kind;
});
EM_JS(void, PagePresent, (double frame, int mode, int width, int height, const char* hash, const uint8_t* rgba), {
  Module.zfPresent(frame, mode, width, height, UTF8ToString(hash), HEAPU8.subarray(rgba, rgba + width * height * 4));
});
EM_JS(void, PagePublish, (double frame, double seconds, int paused, int ended, int seeking, double target,
                          double runFrame, int landed, double notShown, int exitCode), {
  Module.zfPublish({frame, seconds, paused: !!paused, ended: !!ended, seeking: !!seeking, target, runFrame,
                    landed: !!landed, notShown, exitCode});
});
EM_JS(void, PageTrace, (const char* line), { Module.zfTrace(UTF8ToString(line)); });
EM_JS(void, PageConsole, (const char* text), { Module.zfConsole(UTF8ToString(text)); });
EM_JS(double, PageSetting, (const char* name), { return Module.zfSetting(UTF8ToString(name)); });
EM_JS(void, PageScene, (int index, double firstFrame, double seconds, const char* name), {
  Module.zfScene(index, firstFrame, seconds, UTF8ToString(name));
});
EM_JS(void, PageShowLength, (double lastFrame, double seconds), { Module.zfShowLength(lastFrame, seconds); });
// clang-format on

namespace zenoflux::web {
namespace {

// Where the page puts the program's file before the program starts.
constexpr const char* DosFolder = "/dos";

class BrowserPage : public PageHost {
 public:
  double Now() override { return PageNow(); }
  double NextAnimationFrame() override { return PageAnimationFrame(); }
  void Breathe() override { PageBreathe(); }
  void WaitForCommand() override { PageWaitForCommand(); }
  bool TakeCommand(Command& command, double& value) override {
    const int kind = PageTakeCommand(&value);
    if (kind < 0 || kind > int(Command::Restart)) return false;
    command = Command(kind);
    return true;
  }
  void Present(const Presented& p) override {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, p.hash);
    PagePresent(double(p.frame), p.mode, p.width, p.height, hash, p.rgba);
  }
  void Publish(const Status& s) override {
    PagePublish(double(s.frame), ShowTimeOfFrame(s.frame), s.paused, s.ended, s.seeking, double(s.target),
                double(s.runFrame), s.landed, double(s.notShown), s.exitCode);
  }
  void Trace(const std::string& line) override { PageTrace(line.c_str()); }
  void Console(const std::string& text) override { PageConsole(text.c_str()); }
};

}  // namespace
}  // namespace zenoflux::web

int main() {
  using namespace zenoflux;
  web::Player::Settings settings;
  settings.machine.directory = web::DosFolder;
  settings.machine.clockHundredths = uint32_t(PageSetting("clock"));
  settings.startFrame = uint64_t(PageSetting("frame"));
  const int scene = int(PageSetting("scene"));
  if (scene >= 1 && scene <= int(SceneTable.size()))
    settings.startFrame = SceneTable[size_t(scene - 1)].firstFrame;
  settings.startPaused = PageSetting("paused") != 0;
  settings.trace = PageSetting("trace") != 0;
  for (size_t i = 0; i < SceneTable.size(); ++i) {
    PageScene(int(i), double(SceneTable[i].firstFrame), ShowTimeOfFrame(SceneTable[i].firstFrame),
              SceneTable[i].name);
  }
  PageShowLength(double(LastShowFrame), ShowTimeOfFrame(LastShowFrame + 1));
  web::BrowserPage page;
  web::Player player(settings, page);
  player.Run();
  return 0;
}
