/*
 * Runs the show or a small program on the emulated machine inside the test's own process, and runs
 * the built tools as child processes, handing back what each of them leaves: frames, console text,
 * output files and exit codes. In-process runs collect frames through a sink called back during
 * the run, and throwing from that sink is how a run is cut short. Child processes write to files,
 * often in temporary folders that vanish with their object, so results are read before it goes.
 * Most file readers give an empty result on failure, which callers test for instead of an error.
 */
#include "tests/harness.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "control/show.h"
#include "display/display.h"

extern char** environ;

namespace zenoflux::testing {

// Both callbacks hold `this`, so the object must stay at its address for as long as the machine
// can run.
Machine::Machine(MachineConfig config) : pc(std::move(config)) {
  pc.SetConsole([this](std::string_view text) { console += text; });
  pc.SetFrameSink([this](const Frame& f) {
    ShownFrame s;
    s.number = f.number;
    s.mode = f.mode;
    s.width = f.width;
    s.height = f.height;
    s.startAddress = f.startAddress;
    s.pictureVersion = f.pictureVersion;
    s.beganAt = f.beganAt;
    s.period = f.period;
    // Taken while the frame is being shown, since the program may load other colours before the
    // test looks at the frame.
    s.palette = pc.vga.dac.entry;
    // Frames the predicate turns down are still recorded, with everything but their pixels.
    if (keepPixels(f.number)) {
      s.pixels.resize(size_t(f.width) * f.height);
      f.ToIndexed(s.pixels.data());
      // In the 256-colour mode the attribute palette maps indices one to one;
      // in the 16-colour mode keep the colour-table index the pixel shows.
      if (!pc.vga.attribute.eightBitColour()) {
        for (uint8_t& p : s.pixels) p = pc.vga.attribute.ColourIndex(p);
      }
    }
    frames.push_back(std::move(s));
    // The frame is stored before the check, so with a limit of 3 the fourth frame throws and
    // `frames` then holds four. A limit of 0 means none.
    if (frameLimit != 0 && frames.size() > frameLimit) throw FrameLimitReached{};
  });
}

int Machine::RunShow() { return pc.Run(ZenofluxMain); }

// The body may simply return: the Halt(0) after it ends the program. With `mode13` the mode is set
// before the body starts.
int Machine::RunProgram(const std::function<void(Runtime&)>& body, bool mode13) {
  return pc.Run([&](Pc& machine) {
    Runtime rt(machine);
    if (mode13) SetMode13(rt);
    body(rt);
    rt.Halt(0);
  });
}

// The marker with four zero bytes after it, the smallest layout in which FindDataOffsetField can
// read a value, here 0.
std::vector<uint8_t> StandInProgram() {
  std::string program = std::string("program ") + DataOffsetMarker;
  program.append(4, '\0');
  return std::vector<uint8_t>(program.begin(), program.end());
}

DataOffsetField FindDataOffsetField(const std::vector<uint8_t>& file) {
  DataOffsetField f;
  f.at = FindDataOffsetMarker(file.data(), file.size());
  // A search without a match gives the file's size, so this one test covers both a missing marker
  // and a record cut off by the end of the file.
  if (f.at + DataOffsetRecordSize > file.size()) return DataOffsetField{file.size(), false, 0};
  // The second search starts one byte on, not after the marker, so that an overlapping match
  // counts too.
  f.once = FindDataOffsetMarker(file.data(), file.size(), f.at + 1) == file.size();
  const size_t p = f.at + DataOffsetMarkerSize;
  // Little-endian: the bytes 00 02 01 00 give 512 + 65536 = 66048, and four FF bytes give -1. The
  // top byte is widened to unsigned first, since shifting it as an int could run into the sign
  // bit.
  f.value = int32_t(file[p] | file[p + 1] << 8 | file[p + 2] << 16 | uint32_t(file[p + 3]) << 24);
  return f;
}

TempFolder::TempFolder() {
  // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
  // X's.
  char pattern[] = "/tmp/zenoflux-test-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) std::abort();
  path_ = made;
}

TempFolder::~TempFolder() {
  // With an error code, remove_all reports a failure there and does not throw out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Makes a zenoflux.exe with only its data: zeros up to DataOffset(), then the last DataBlockSize
// bytes of the built program, so the data lies at the offset where it is looked up.
ShowFolder::ShowFolder() {
  const std::vector<uint8_t> built = ReadFile(BuiltProgram());
  std::vector<uint8_t> file(size_t(DataOffset()), 0);
  // Without this test a missing or short build would put the start of the range before the file's
  // first byte. Such a build leaves only the zeros.
  if (built.size() > size_t(DataBlockSize)) file.insert(file.end(), built.end() - DataBlockSize, built.end());
  WriteFile(File("zenoflux.exe"), file);
}

std::string BuiltProgram() { return std::string(ZENOFLUX_BINARY_DIR) + "/zenoflux.exe"; }
std::string SourceDir() { return ZENOFLUX_SOURCE_DIR; }
std::string BuildDir() { return std::filesystem::path(BuiltProgram()).parent_path().string(); }

ShellResult Shell(const std::string& folder, const std::string& command) {
  // The output is caught in a folder apart from `folder`, so the command does not find extra files
  // where it works.
  TempFolder capture;
  const std::string line = "cd '" + folder + "' && " + command + " >'" + capture.File("out") + "' 2>'" +
                           capture.File("err") + "' </dev/null";
  const int status = std::system(line.c_str());
  // Both texts are read before `capture` is destroyed and its files with it. The code is -1 when
  // the shell did not exit normally or could not be started.
  return ShellResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(capture.File("out")),
                     Text(capture.File("err"))};
}

Child::Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& out, const std::string& folder, int extraFd) {
  // The caller's variables come before the inherited ones, so a lookup that takes the first match
  // finds the caller's value.
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  // These pointers lead into `args` and `environment`, so neither may change between here and the
  // spawn.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The child carries these out in the order added. Output is opened before descriptor 2 is made a
  // copy of it, so both streams share one file and position, and before the change of folder, so a
  // relative `out` is taken from the parent's folder.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
  // The program is looked up on the PATH, so `args` needs at least its name. A pid of -1 marks a
  // child that did not start.
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  // A child already waited for is left alone, as its number may belong to another process by now.
  // One still running is killed and then reaped, so that no zombie stays behind.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Gives the raw wait status, not the exit code: a child that exits with 3 gives 768. The status is
// kept for later calls, since a process can be reaped only once. -1 means still running at the
// limit, and a limit of 0 looks just once.
int Child::Wait(std::chrono::milliseconds limit) {
  if (exited_) return status_;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      return status_;
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Have(const std::string& tool) { return Shell("/", "command -v " + tool).code == 0; }

// For n = 3 this finds a name that starts with "chunk03-" and ends in ".bin". A folder that cannot
// be read gives the empty string, like one without a match.
std::string ChunkFile(const std::string& folder, int n) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "chunk%02d-", n);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".bin") return e.path().string();
  }
  return "";
}

namespace {

// `chunks` goes into the command as it is, so it must come quoted and with a leading space.
// `built` tells only that `out` holds bytes after the run.
PackRun Pack(const std::string& program, const std::string& data, const std::string& out,
             const std::string& chunks) {
  const ShellResult r = Shell("/", "'" + BuildDir() + "/zenoflux-pack' --program '" + program + "' --data '" +
                                       data + "'" + chunks + " --out '" + out + "'");
  return PackRun{r.code, r.err, !ReadFile(out).empty()};
}

}  // namespace

// Fills the gaps in `data` from the source tree: a chunk that `data` has is left for the packer to
// find there, and one found in neither place gets no option, so the packer meets it as missing.
PackRun RunPacker(const std::string& program, const std::string& data, const std::string& out) {
  std::string chunks;
  for (int n = 1; n <= 13; ++n) {
    if (!ChunkFile(data, n).empty()) continue;
    const std::string source = ChunkFile(SourceDir() + "/data", n);
    if (!source.empty()) chunks += " --chunk " + std::to_string(n) + " '" + source + "'";
  }
  return Pack(program, data, out, chunks);
}

// Nothing is filled in here, so a test can see how the packer treats an incomplete folder.
PackRun RunPackerAlone(const std::string& program, const std::string& data, const std::string& out) {
  return Pack(program, data, out, "");
}

::testing::AssertionResult PackedAsExpected(const PackRun& r, const std::string& message) {
  // An empty `message` expects success, any other a refusal whose errors contain it. All
  // mismatches are gathered, so one failure shows the whole picture.
  std::string wrong;
  if (message.empty()) {
    if (r.code != 0) wrong += "the packer exited with " + std::to_string(r.code) + "; ";
    if (!r.built) wrong += "it wrote no program; ";
  } else {
    if (r.code == 0) wrong += "the packer exited with 0; ";
    if (r.built) wrong += "it wrote the program; ";
    if (r.err.find(message) == std::string::npos) wrong += "its errors do not say \"" + message + "\"; ";
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << "errors: " << r.err;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty; Pack and ShowFolder count on that.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Catches standard output only. `code` is left untouched if the pipe cannot be opened, so callers
// should give it a starting value.
std::string Output(const std::string& command, int* code) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int status = pclose(p);
    if (code != nullptr) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return out;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A last look after the deadline, as the condition may have come true during the final sleep. It
  // also means that a limit of 0 still tests once.
  return done();
}

void SavePng(const ShownFrame& frame, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports its errors by jumping back to here, so the cleanup for a failed write stands in
  // this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(frame.width) * 3);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Rgb6Entry c = frame.Colour(x, y);
      // Widens 6 bits to 8 by repeating the top two bits at the bottom, so the full range is
      // reached: 63 becomes 252 + 3 = 255, 32 becomes 130 and 0 stays 0.
      row[size_t(x) * 3 + 0] = static_cast<uint8_t>((c.red << 2) | (c.red >> 4));
      row[size_t(x) * 3 + 1] = static_cast<uint8_t>((c.green << 2) | (c.green >> 4));
      row[size_t(x) * 3 + 2] = static_cast<uint8_t>((c.blue << 2) | (c.blue >> 4));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

namespace {

// Reads a PNG from an open file (the caller closes it).
bool ReadPngFrom(std::FILE* file, Png& p) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // Read ahead of the conversions below, so colour type and bit depth are those of the file, not
  // of the pixels in `rgb`.
  p.width = int(png_get_image_width(png, info));
  p.height = int(png_get_image_height(png, info));
  p.colourType = png_get_color_type(png, info);
  p.bitDepth = png_get_bit_depth(png, info);
  png_get_pHYs(png, info, &p.xPerUnit, &p.yPerUnit, &p.unit);
  // Whatever the file holds becomes 8-bit RGB, the three bytes a pixel that the buffer is sized
  // for. Alpha is dropped, not blended. The conversions take effect through png_read_update_info,
  // so they must come before it.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
  for (int y = 0; y < p.height; ++y)
    png_read_row(png, p.rgb.data() + size_t(y) * size_t(p.width) * 3, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Png ReadPng(const std::string& path) {
  Png p;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return p;
  if (ReadPngFrom(file, p)) {
    p.read = true;
  } else {
    // A failure midway may have left a size and some rows, so the result is reset to a plain
    // unread picture.
    p = Png{};
  }
  std::fclose(file);
  return p;
}

// Runs the show from its start each time and keeps the frames from `from` to `to`, both included,
// so a late frame costs all those before it. A show that ends sooner gives fewer pictures.
std::vector<RgbPicture> ShowPictures(uint64_t from, uint64_t to) {
  struct Done {};
  MachineConfig config;
  // Declared before the machine, so that the folder outlives the machine that reads from it.
  const ShowFolder folder;
  config.directory = folder.path();
  // 21:30:00.00 as hundredths after midnight, 7,740,000: the clock of the golden trace's run.
  config.clockHundredths = ((21 * 60 + 30) * 60) * 100;
  Pc pc(config);
  pc.SetConsole([](std::string_view) {});
  std::vector<RgbPicture> frames;
  pc.SetFrameSink([&](const Frame& f) {
    if (f.number < from) return;
    RgbPicture p{f.width, f.height, std::vector<uint8_t>(size_t(f.width) * size_t(f.height) * 3)};
    f.ToRgb(p.rgb.data());
    frames.push_back(std::move(p));
    // Thrown after the picture is stored, so frame `to` is part of the result. The type is local,
    // so the catch below takes no other exception.
    if (f.number >= to) throw Done{};
  });
  try {
    pc.Run(ZenofluxMain);
  } catch (const Done&) {
  }
  return frames;
}

std::vector<std::vector<uint8_t>> ShowFrames(uint64_t from, uint64_t to) {
  std::vector<std::vector<uint8_t>> frames;
  for (RgbPicture& p : ShowPictures(from, to)) frames.push_back(std::move(p.rgb));
  return frames;
}

// An empty picture means the show did not reach frame k.
RgbPicture ShowPicture(uint64_t k) {
  std::vector<RgbPicture> frames = ShowPictures(k, k);
  return frames.size() == 1 ? std::move(frames[0]) : RgbPicture{};
}

VirtualDisplay::VirtualDisplay(const TempFolder& folder, const std::string& screen) {
  for (int attempt = 0; attempt < 16 && display_.empty(); ++attempt) {
    // Numbers run from 100 to 30099 and depend on the process, so that tests run side by side
    // rarely meet. Process 1000 tries :7100 first, then :7231.
    const std::string name = ":" + std::to_string(100 + (int(getpid()) * 7 + attempt * 131) % 30000);
    Stop();
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp"},
        std::vector<std::string>{}, folder.File("xvfb.log"), "/");
    // Up to 10 s for the display to answer; a server that ends first found
    // the number taken.
    for (int i = 0; i < 200; ++i) {
      // The wait is also the pause between two looks at the display.
      if (server_->Wait(std::chrono::milliseconds(50)) != -1) break;
      if (std::system(("xwininfo -root -display " + name + " >/dev/null 2>&1").c_str()) == 0) {
        // Set only once the display has answered, so a name still empty after 16 attempts means
        // that there is no display.
        display_ = name;
        break;
      }
    }
  }
}

void VirtualDisplay::Stop() {
  // SIGTERM first, so the server can remove its lock file and socket. If it is still running after
  // two seconds, the reset below destroys the Child, which kills it.
  if (server_ && server_->started() && server_->Wait(std::chrono::milliseconds(0)) == -1) {
    kill(server_->pid(), SIGTERM);
    server_->Wait(std::chrono::milliseconds(2000));
  }
  server_.reset();
}

}  // namespace zenoflux::testing
