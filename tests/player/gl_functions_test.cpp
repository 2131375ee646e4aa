/*
 * Checks how a shader program is built from two stages and how the GL entry points are looked up,
 * without a real GL context. Plain functions with GL's signatures stand in for the driver and
 * record their work in one global fake, which each build case resets before choosing the step that
 * fails. BuildGlProgram reaches them through a function table, and the test then compares its
 * error text, the names still alive and the sources compiled. The loading test uses a lookup that
 * withholds one name at a time.
 */
#include "player/gl_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zenoflux {
namespace {

using namespace gl;

// A GL that does only what building a program asks, keeps the names it
// gives out and fails the step it is told to.
struct FakeGl {
  enum Failing { Nothing, VertexStage, FragmentStage, Linking } failing = Nothing;
  // Names start at 1 because GL keeps 0 for "no object"; shaders and programs draw on the same
  // counter.
  GLuint next = 1;
  std::vector<GLuint> shaders, programs;  // alive
  std::vector<GLenum> stages;             // of the shaders alive, in the same order
  std::vector<std::string> sources;       // what each compile was given, header and body joined
};
FakeGl fake;

// Deleting a name that is not alive, such as a second delete, fails the test here.
void Erase(std::vector<GLuint>& names, GLuint name) {
  const auto at = std::find(names.begin(), names.end(), name);
  ASSERT_NE(at, names.end()) << "name " << name << " is not alive";
  // The matching stage goes first, while the iterator still gives the index; erasing from names
  // invalidates it.
  if (&names == &fake.shaders) fake.stages.erase(fake.stages.begin() + (at - names.begin()));
  names.erase(at);
}
// The shader must still be alive, so its status has to be read before it is deleted.
GLenum StageOf(GLuint shader) {
  const auto at = std::find(fake.shaders.begin(), fake.shaders.end(), shader);
  return fake.stages[size_t(at - fake.shaders.begin())];
}

GLuint ZENOFLUX_GL_CALL CreateShader(GLenum stage) {
  fake.shaders.push_back(fake.next);
  fake.stages.push_back(stage);
  return fake.next++;
}
// The length array is ignored, so each part must end in a null character.
void ZENOFLUX_GL_CALL ShaderSource(GLuint, GLsizei n, const GLchar* const* parts, const GLint*) {
  std::string text;
  for (GLsizei i = 0; i < n; ++i) text += parts[i];
  fake.sources.push_back(text);
}
void ZENOFLUX_GL_CALL CompileShader(GLuint) {}
void ZENOFLUX_GL_CALL GetShaderiv(GLuint shader, GLenum what, GLint* value) {
  // Only the stage told to fail reports 0: with FragmentStage set, the vertex shader still
  // compiles.
  const bool fails = (fake.failing == FakeGl::VertexStage && StageOf(shader) == VertexShader) ||
                     (fake.failing == FakeGl::FragmentStage && StageOf(shader) == FragmentShader);
  *value = what == CompileStatus ? !fails : what == InfoLogLength ? 10 : 0;
}
// The announced length of 10 exceeds the eight characters and terminator; strncpy fills the rest
// with zeros, and the expected error ends at the text.
void ZENOFLUX_GL_CALL GetShaderInfoLog(GLuint, GLsizei size, GLsizei*, GLchar* log) {
  std::strncpy(log, "0:3 oops", size_t(size));
}
void ZENOFLUX_GL_CALL DeleteShader(GLuint shader) { Erase(fake.shaders, shader); }
GLuint ZENOFLUX_GL_CALL CreateProgram() {
  fake.programs.push_back(fake.next);
  return fake.next++;
}
void ZENOFLUX_GL_CALL AttachShader(GLuint, GLuint) {}
void ZENOFLUX_GL_CALL LinkProgram(GLuint) {}
void ZENOFLUX_GL_CALL GetProgramiv(GLuint, GLenum what, GLint* value) {
  *value = what == LinkStatus ? fake.failing != FakeGl::Linking : what == InfoLogLength ? 12 : 0;
}
void ZENOFLUX_GL_CALL GetProgramInfoLog(GLuint, GLsizei size, GLsizei*, GLchar* log) {
  std::strncpy(log, "no main()", size_t(size));
}
void ZENOFLUX_GL_CALL DeleteProgram(GLuint program) { Erase(fake.programs, program); }

GlFunctions FakeFunctions() {
  // Only the entry points that the fake implements are set.
  GlFunctions f{};
  f.CreateShader = CreateShader;
  f.ShaderSource = ShaderSource;
  f.CompileShader = CompileShader;
  f.GetShaderiv = GetShaderiv;
  f.GetShaderInfoLog = GetShaderInfoLog;
  f.DeleteShader = DeleteShader;
  f.CreateProgram = CreateProgram;
  f.AttachShader = AttachShader;
  f.LinkProgram = LinkProgram;
  f.GetProgramiv = GetProgramiv;
  f.GetProgramInfoLog = GetProgramInfoLog;
  f.DeleteProgram = DeleteProgram;
  return f;
}

TEST(GlProgram, BuildsBothStagesOrSaysWhichStepFailedAndLeavesNothingBehind) {
  struct Case {
    FakeGl::Failing failing;
    const char* error;  // "" when the program builds
  };
  const Case cases[] = {
      {FakeGl::Nothing, ""},
      {FakeGl::VertexStage, "the test's shader does not compile (vertex stage): 0:3 oops"},
      {FakeGl::FragmentStage, "the test's shader does not compile (fragment stage): 0:3 oops"},
      {FakeGl::Linking, "the test's shader does not link: no main()"},
  };
  const GlFunctions f = FakeFunctions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A fresh fake keeps names or sources left by one case out of the next.
    fake = FakeGl{};
    fake.failing = c.failing;
    std::string error;
    const GLuint program = BuildGlProgram(f, "the test's shader", "#version 1\n#define V\n", "#version 1\n",
                                          "void main() {}", error);
    EXPECT_EQ(error, c.error);
    // The shaders go once the program has them, or on the failure.
    EXPECT_TRUE(fake.shaders.empty());
    if (c.failing == FakeGl::Nothing) {
      EXPECT_NE(program, 0u);
      EXPECT_EQ(fake.programs, std::vector<GLuint>{program});
    } else {
      EXPECT_EQ(program, 0u);
      EXPECT_TRUE(fake.programs.empty());
    }
    // When the vertex stage fails, the test leaves open whether the fragment source was compiled
    // too.
    if (c.failing != FakeGl::VertexStage) {
      ASSERT_EQ(fake.sources.size(), 2u);
      EXPECT_EQ(fake.sources[0], "#version 1\n#define V\nvoid main() {}");
      EXPECT_EQ(fake.sources[1], "#version 1\nvoid main() {}");
    }
  }
}

TEST(GlProgram, LoadingSaysWhichFunctionIsMissing) {
  // Static, so that the lambda can read it without a capture.
  static const char* absent = nullptr;
  const GlProcLoader load = [](const char* name) -> void* {
    // Its address only has to be non-null; the loaded pointers are never called.
    static char somewhere;
    return absent != nullptr && std::strcmp(name, absent) == 0 ? nullptr : &somewhere;
  };
  GlFunctions f{};
  std::string error;
  EXPECT_TRUE(f.Load(load, error));
  EXPECT_EQ(error, "");
  EXPECT_NE(f.Finish, nullptr);
  for (const char* name : {"glCreateShader", "glUniform1f", "glBlendFuncSeparate", "glFinish"}) {
    // The error string is reused, so each failed load must replace the previous message, not add
    // to it.
    absent = name;
    GlFunctions g{};
    EXPECT_FALSE(g.Load(load, error)) << name;
    EXPECT_EQ(error, std::string("the GL function ") + name + " is missing");
  }
}

}  // namespace
}  // namespace zenoflux
