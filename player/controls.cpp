/*
 * Answers lookups in the key binding table and writes it out as text. BindingOf turns a key press
 * in one view into its binding, while NativeKeysText, HelpLines and KeyMapMarkdown walk the same
 * table in order to produce a wrapped listing, help lines for one view and a Markdown table. Key
 * labels come from a second table, KeyNames, so the texts follow whatever the two tables hold.
 * Nothing here keeps state between calls.
 */
#include "player/controls.h"

#include <algorithm>
#include <vector>

namespace zenoflux {

namespace {

// Indexed by the number of a Command, so the order must match the enum's. A name left out at the
// end would still compile and leave a null pointer.
constexpr const char* CommandNames[CommandCount] = {
    "TogglePause",   "Play",      "Pause",      "StepForward",   "StepBack", "SeekSeconds",
    "SeekFrame",     "Scene",     "NextScene",  "PreviousScene", "Restart",  "LastFrame",
    "SlowDown",      "SpeedUp",   "Screenshot", "FullScreen",    "Redraw",   "ToggleStudy",
    "ToggleWritten", "CycleLook", "Help",       "Quit",          "Back",     "ShowControls",
};

const KeyName* NameOf(Key key) {
  for (const KeyName& k : KeyNames) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

// "A", "A or B", "A, B or C".
std::string KeyList(const Binding& b, bool (*shown)(Key)) {
  // Labels are gathered first because the separator depends on which shown key is last, and
  // skipped keys must not count.
  std::vector<std::string> labels;
  for (const Key key : b.keys) {
    if (key != Key::None && shown(key)) labels.push_back(KeyLabel(key));
  }
  std::string text;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) text += i + 1 == labels.size() ? " or " : ", ";
    text += labels[i];
  }
  return text;
}

bool AnyKey(Key) { return true; }
bool PageKey(Key key) { return PageKeyName(key) != nullptr; }

// The views a binding holds in, as words: "the window", "the window and the page".
std::string ViewsText(uint8_t views) {
  std::vector<const char*> names;
  if ((views & InWindow) != 0) names.push_back("window");
  if ((views & InTerminal) != 0) names.push_back("terminal");
  if ((views & OnPage) != 0) names.push_back("page");
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// Words of `text` in lines of at most `width` columns after an indent of
// `indent` (the first line's indent is already written).
void Wrap(std::string& out, const std::string& text, size_t indent, size_t width) {
  size_t column = indent;
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    // The 1 is the space before the word. A word that starts a line is never moved, so one wider
    // than the line overruns it rather than being split.
    if (!first && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      first = true;
    }
    if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
    i = end + 1;
  }
  out += "\n";
}

}  // namespace

const char* CommandName(Command command) {
  const int n = int(command);
  return n >= 0 && n < CommandCount ? CommandNames[n] : "";
}

const Binding* BindingOf(Key key, ViewFlag view) {
  // Key::None fills unused places in a binding's keys, so it must not match one of them.
  if (key == Key::None) return nullptr;
  // Where two bindings share a key in one view, the earlier in the table wins.
  for (const Binding& b : Bindings) {
    if ((b.views & view) == 0) continue;
    for (const Key k : b.keys) {
      if (k == key) return &b;
    }
  }
  return nullptr;
}

const char* KeyLabel(Key key) {
  const KeyName* k = NameOf(key);
  return k != nullptr ? k->label : "";
}

const char* PageKeyName(Key key) {
  const KeyName* k = NameOf(key);
  // Null both for a key missing from KeyNames and for one without a page name.
  return k != nullptr ? k->page : nullptr;
}

std::string NativeKeysText() {
  constexpr size_t Indent = 25, Width = 80;
  std::string text;
  for (const Binding& b : Bindings) {
    const uint8_t native = b.views & (InWindow | InTerminal);
    if (native == 0) continue;
    std::string keys = "  " + KeyList(b, AnyKey);
    std::string does = b.does;
    if (b.repeats) does += " (held down, it repeats)";
    // The page bit is masked off, so a binding for the window and the page still reads "(the
    // window)".
    if (native != (InWindow | InTerminal)) does += " (the " + ViewsText(native) + ")";
    // Keeps at least one space before the description: 24 characters of keys stay on its line, 25
    // push it to the next.
    if (keys.size() + 1 > Indent) {
      text += keys + "\n" + std::string(Indent, ' ');
    } else {
      text += keys + std::string(Indent - keys.size(), ' ');
    }
    Wrap(text, does, Indent, Width);
  }
  return text;
}

std::vector<HelpLine> HelpLines(ViewFlag view) {
  std::vector<HelpLine> lines;
  const auto inView = [view](Key key) {
    // The page's keys are those it has a name for; the native views take them all.
    return view != OnPage || PageKeyName(key) != nullptr;
  };
  // The keys of each line, and the request that line's bindings make.
  std::vector<std::vector<std::string>> labels;
  // Runs parallel to `labels` and `lines`: one index means the same help line in all three.
  std::vector<Request> asks;
  for (const Binding& b : Bindings) {
    if ((b.views & view) == 0) continue;
    std::vector<std::string> keys;
    for (const Key key : b.keys) {
      if (key != Key::None && inView(key)) keys.push_back(KeyLabel(key));
    }
    if (keys.empty()) continue;
    // Bindings with an equal request share one line, which keeps the place and the description of
    // the first.
    const auto same = std::find(asks.begin(), asks.end(), b.request);
    if (same != asks.end()) {
      std::vector<std::string>& more = labels[size_t(same - asks.begin())];
      more.insert(more.end(), keys.begin(), keys.end());
      continue;
    }
    labels.push_back(keys);
    asks.push_back(b.request);
    lines.push_back(HelpLine{"", b.does});
  }
  // Joined only now, since a later binding may still have added keys and moved the " or ".
  for (size_t l = 0; l < lines.size(); ++l) {
    for (size_t i = 0; i < labels[l].size(); ++i)
      lines[l].keys += (i > 0 ? i + 1 == labels[l].size() ? " or " : ", " : "") + labels[l][i];
  }
  return lines;
}

std::string KeyMapMarkdown() {
  std::string text = "| key | what it does | page button | where |\n|---|---|---|---|\n";
  for (const Binding& b : Bindings) {
    std::string does = b.does;
    if (b.repeats) does += " (held down, it repeats)";
    std::string keys = KeyList(b, AnyKey);
    if ((b.views & OnPage) != 0 && (b.views & (InWindow | InTerminal)) != 0) {
      // Keys the page does not have are the native views' alone.
      const std::string page = KeyList(b, PageKey);
      if (page != keys) keys += " (the page: " + page + ")";
    }
    // A std::string must not be built from a null pointer, so a binding without a button gets an
    // empty cell.
    text += "| " + keys + " | " + does + " | " + (b.buttonLabel != nullptr ? b.buttonLabel : "") + " | " +
            ViewsText(b.views) + " |\n";
  }
  return text;
}

}  // namespace zenoflux
