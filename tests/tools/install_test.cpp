// The installation as a packager makes it (cmake --install into a prefix of
// the test's own): every file where it belongs, and the program playing from
// there under another name, started from another folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    const ShellResult r = Shell(
        BuildDir(), std::string("'") + ZENOFLUX_CMAKE + "' --install . --prefix '" + prefix.path() + "'");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }
  std::string At(const std::string& file) const { return prefix.File(file); }
  TempFolder prefix;
};

TEST_F(Installed, EveryFileWhereAPackagerExpectsIt) {
  struct Case {
    const char* file;
    const char* holds;  // a line or word it must hold, or null for a picture
  };
  const Case cases[] = {
      {"share/man/man6/zenoflux.6", ".TH ZENOFLUX 6"},
      {"share/applications/zenoflux.desktop", "Exec=zenoflux\n"},
      {"share/bash-completion/completions/zenoflux", "complete -o filenames -F _zenoflux zenoflux"},
      {"share/doc/zenoflux/README.md", "# Zenoflux"},
      {"share/icons/hicolor/48x48/apps/zenoflux.png", nullptr},
      {"share/icons/hicolor/128x128/apps/zenoflux.png", nullptr},
      {"share/icons/hicolor/256x256/apps/zenoflux.png", nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(std::filesystem::is_regular_file(At(c.file))) << c.file;
    if (c.holds != nullptr) {
      EXPECT_NE(Text(At(c.file)).find(c.holds), std::string::npos) << c.file;
    } else {
      const Png icon = ReadPng(At(c.file));
      ASSERT_TRUE(icon.read) << c.file;
      EXPECT_EQ(icon.width, icon.height) << c.file;
      EXPECT_TRUE(std::string(c.file).find(std::to_string(icon.width) + "x") != std::string::npos) << c.file;
    }
  }
  // The program is the built one, with its data block, and can be run.
  EXPECT_EQ(ReadFile(At("bin/zenoflux")), ReadFile(BuiltProgram()));
  struct stat s {};
  ASSERT_EQ(stat(At("bin/zenoflux").c_str(), &s), 0);
  EXPECT_NE(s.st_mode & S_IXOTH, 0u);
  const std::string desktop = Text(At("share/applications/zenoflux.desktop"));
  for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Icon=zenoflux\n", "Terminal=false\n"})
    EXPECT_NE(desktop.find(line), std::string::npos) << line;
  // The manual names every option --help names (its hyphens written \- there).
  const std::string manual = Text(At("share/man/man6/zenoflux.6"));
  const ShellResult help = Shell("/", "'" + BuiltProgram() + "' --help");
  for (size_t at = 0; (at = help.out.find("  --", at)) != std::string::npos;) {
    const size_t end = help.out.find_first_of(" ,\n", at + 2);
    const std::string option = help.out.substr(at + 2, end - at - 2);
    std::string troff;
    for (const char c : option) troff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(troff), std::string::npos) << option << " is not in the manual";
    at = end;
  }
  // Every link and picture of the documents leads to an installed file.
  const std::filesystem::path docs = At("share/doc/zenoflux");
  ASSERT_TRUE(std::filesystem::is_regular_file(docs / "docs" / "look.md"));
  int links = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(docs)) {
    if (e.path().extension() != ".md") continue;
    const std::string text = Text(e.path().string());
    for (size_t at = 0; (at = text.find("](", at)) != std::string::npos; at += 2) {
      const std::string target = text.substr(at + 2, text.find(')', at) - at - 2);
      if (target.find("://") != std::string::npos || target[0] == '#') continue;
      ++links;
      EXPECT_TRUE(std::filesystem::exists(e.path().parent_path() / target.substr(0, target.find('#'))))
          << e.path().filename().string() << " links to " << target;
    }
  }
  EXPECT_GT(links, 10);
  if (Have("groff")) {
    const ShellResult man = Shell("/", "groff -man -Tutf8 -ww -z '" + At("share/man/man6/zenoflux.6") + "'");
    EXPECT_EQ(man.code, 0);
    EXPECT_EQ(man.err, "") << "the manual page has no mistakes groff sees";
  }
}

// Renamed and started from anywhere, the installed program plays the show's
// frames from its own file.
TEST_F(Installed, ThePlayerPlaysFromThereUnderAnotherName) {
  std::filesystem::rename(At("bin/zenoflux"), At("bin/a-show"));
  TempFolder elsewhere;
  const ShellResult r = Shell(elsewhere.path(), "'" + At("bin/a-show") +
                                                    "' --headless --clock 21:30:00.00 --from 360 --to 365 "
                                                    "--trace t.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "") << "the show found its data";
  EXPECT_TRUE(TracesGoldenFrames(elsewhere.File("t.txt"), 360, 365));
  const ShellResult version = Shell(elsewhere.path(), "'" + At("bin/a-show") + "' --version");
  EXPECT_EQ(version.out, "zenoflux 1.0.0\n");
}

// The completion of bash offers the options --help names, and fixed values.
TEST_F(Installed, BashCompletesTheOptions) {
  if (!Have("bash")) GTEST_SKIP() << "bash is not installed";
  const std::string script = At("share/bash-completion/completions/zenoflux");
  const auto complete = [&](const std::string& words, int current) {
    const ShellResult r =
        Shell("/", "bash -c 'source \"" + script + "\"; COMP_WORDS=(" + words +
                       "); COMP_CWORD=" + std::to_string(current) + "; _zenoflux; echo \"${COMPREPLY[*]}\"'");
    return r.out;
  };
  EXPECT_EQ(complete("zenoflux --sc", 1), "--screenshot --scene\n");
  EXPECT_EQ(complete("zenoflux --quality \"\"", 2), "web high lossless\n");
  EXPECT_EQ(complete("zenoflux --adapter e", 2), "ega\n");
  // Every option of --help is offered.
  const ShellResult help = Shell("/", "'" + BuiltProgram() + "' --help");
  std::string all = complete("zenoflux --", 1);
  all = " " + all.substr(0, all.find('\n')) + " ";
  size_t at = 0;
  while ((at = help.out.find("  --", at)) != std::string::npos) {
    const size_t end = help.out.find_first_of(" ,\n", at + 2);
    const std::string option = help.out.substr(at + 2, end - at - 2);
    EXPECT_NE(all.find(" " + option + " "), std::string::npos) << option << " is not completed";
    at = end;
  }
}

}  // namespace
}  // namespace zenoflux::testing
