// The command line fed arbitrary arguments (the input split at zero bytes).
// A refusal is one line; an accepted line holds only values in range, and a
// leading --memory value is the number its text says.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/options.h"
#include "player/scene_table.h"

using namespace zenoflux;

namespace {

// The bytes a --memory text stands for, computed apart from the parser: -1
// when it is no number, -2 when it is larger than any range.
__int128 MemoryValue(std::string text) {
  __int128 scale = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) {
    scale = 1024;
    text.pop_back();
  }
  if (text.empty()) return -1;
  __int128 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > (__int128(1) << 80)) return -2;
  }
  return value * scale;
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    const char c = text[text.size() - end.size() + i];
    if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != end[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(char(data[i]));
    }
  }
  if (size == 0) args.clear();
  std::string error;
  const std::optional<Options> o = ParseOptions(args, error);
  if (!o) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (o->fromFrame < 1 || (o->toFrame && *o->toFrame < o->fromFrame)) std::abort();
  if (o->memory && *o->memory > 640u * 1024u) std::abort();
  if (o->fromFrame > LastShowFrame || (o->toFrame && *o->toFrame > LastShowFrame)) std::abort();
  if (o->recordSize.width < 64 || o->recordSize.height < 48) std::abort();
  const bool video = o->recordPath && (EndsWithIgnoringCase(*o->recordPath, ".mp4") ||
                                       EndsWithIgnoringCase(*o->recordPath, ".mkv"));
  if (video && (o->recordSize.width % 2 != 0 || o->recordSize.height % 2 != 0)) std::abort();
  if (o->recordPath && !video && !EndsWithIgnoringCase(*o->recordPath, ".gif") &&
      !EndsWithIgnoringCase(*o->recordPath, ".webp") && !EndsWithIgnoringCase(*o->recordPath, ".png")) {
    std::abort();
  }
  if (o->screenshotFrame && !EndsWithIgnoringCase(o->screenshotPath, ".png")) std::abort();
  if (args.size() >= 2 && args[0] == "--memory" && std::count(args.begin(), args.end(), "--memory") == 1) {
    const __int128 wanted = MemoryValue(args[1]);
    if (wanted < 0 || wanted > 640 * 1024 || *o->memory != uint32_t(wanted)) std::abort();
  }
  for (const KeyPress& k : o->keys) {
    if (k.frame == 0 || k.make.empty()) std::abort();
  }
  return 0;
}
