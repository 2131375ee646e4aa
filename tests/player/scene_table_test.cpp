// The scenes' stages as the scene table names them: each scene's stages add
// up to its frames, and a frame finds its stage and its place in it.
#include "player/scene_table.h"

#include <gtest/gtest.h>

#include <string>

namespace zenoflux {
namespace {

TEST(PlayerSceneTable, EachScenesStagesAddUpToItsFrames) {
  // The scenes' lengths as their code runs them (waits for the retrace).
  constexpr uint32_t Frames[12] = {362, 716, 317, 1040, 1539, 264, 561, 509, 2141, 628, 1712, 1544};
  for (size_t s = 0; s < SceneTable.size(); ++s) {
    uint32_t sum = 0;
    for (const StageEntry& stage : SceneTable[s].stages) {
      EXPECT_GT(stage.frames, 0u) << SceneTable[s].name;
      EXPECT_FALSE(std::string(stage.name).empty()) << SceneTable[s].name;
      sum += stage.frames;
    }
    EXPECT_EQ(sum, Frames[s]) << SceneTable[s].name;
    const uint64_t next = s + 1 < SceneTable.size() ? SceneTable[s + 1].firstFrame : LastShowFrame + 1;
    EXPECT_EQ(next - SceneTable[s].firstFrame, Frames[s]) << SceneTable[s].name;
  }
}

TEST(PlayerSceneTable, AFrameFindsItsStage) {
  struct Case {
    uint64_t frame;
    int scene;  // from 1
    const char* stage;
    uint32_t frameInStage, stageFrames;
  };
  const Case cases[] = {
      {1, 1, "black", 1, 2},
      {3, 1, "caption in", 1, 88},
      {362, 1, "word out", 90, 90},
      {363, 2, "slide-in", 1, 32},
      {363 + 32 + 175, 2, "white flash", 1, 1},
      {2436 + 31 + 99 + 100 + 35 + 28 + 100 + 200 + 100 + 200 + 43, 5, "banner in", 1, 49},
      {5309, 9, "slide-in", 1, 80},
      {5388, 9, "slide-in", 80, 80},
      {5389, 9, "entry", 1, 46},
      {5435, 9, "bounce", 1, 970},
      {5309 + 80 + 46 + 970 + 22 + 64 + 1 + 63, 9, "text to magenta", 1, 640},
      {7450 + 64, 10, "tunnel", 1, 500},
      {8078 + 250, 11, "light circles", 51, 512},
      {9799, 12, "wait", 10, 10},
      {9800, 12, "page 1", 1, 300},
      {11333, 12, "fade", 64, 64},
  };
  for (const Case& c : cases) {
    const StagePlace p = StageOfFrame(c.frame);
    EXPECT_EQ(p.scene + 1, c.scene) << c.frame;
    EXPECT_STREQ(p.name, c.stage) << c.frame;
    EXPECT_EQ(p.frame, c.frameInStage) << c.frame;
    EXPECT_EQ(p.frames, c.stageFrames) << c.frame;
  }
}

}  // namespace
}  // namespace zenoflux
