/*
 * Draws an uploaded RGB picture through the CRT shader. Init has to succeed first: it loads the GL
 * functions, builds the program and makes a vertex array. Upload then fills the texture, and Draw
 * turns its size, the area and the look into uniforms and draws one triangle. A program name of 0
 * means not ready, and Upload and Draw then do nothing.
 */
#include "player/crt_look_gl.h"

namespace zenoflux {

using namespace gl;

std::string CrtShaderHeader(bool es, bool vertex) {
  // The define picks the stage out of one shared source text, and follows the version lines
  // because #version has to come first.
  return GlslVersionLines(es) + (vertex ? "#define CRT_VERTEX\n" : "#define CRT_FRAGMENT\n");
}

CrtLookGl::~CrtLookGl() { Release(); }

void CrtLookGl::Release() {
  // Without a complete load the function pointers may be null, so nothing is called through them.
  if (!loaded_) return;
  if (program_ != 0) gl_.DeleteProgram(program_);
  DeleteGlTexture(gl_, texture_);
  if (vertexArray_ != 0) gl_.DeleteVertexArrays(1, &vertexArray_);
  program_ = vertexArray_ = 0;
}

bool CrtLookGl::Init(ProcLoader load, bool es, std::string& error) {
  // Frees an earlier Init's objects while gl_ still holds the functions that made them.
  Release();
  loaded_ = gl_.Load(load, error);
  if (!loaded_) return false;
  program_ = BuildGlProgram(gl_, "the look's shader", CrtShaderHeader(es, true), CrtShaderHeader(es, false),
                            CrtLookShaderSource, error);
  if (program_ == 0) return false;
  // It stays empty, as no attributes are set, but a core profile draws nothing without one bound.
  gl_.GenVertexArrays(1, &vertexArray_);
  return true;
}

void CrtLookGl::Upload(const uint8_t* rgb, int w, int h) {
  if (program_ == 0) return;
  BindGlTexture(gl_, texture_);
  UploadGlTexture(gl_, texture_, rgb, w, h, false);
}

CrtUniforms CrtLookUniforms(int w, int h, const Box& area, int outputHeight, const Look& look) {
  CrtUniforms u;
  // The plan knows only the area's size, so its box is relative to the area's corner: area.x 100
  // and box.x 40 give 140 below.
  const LookPlan plan =
      PlanLook(Look{LookName::Crt, look.curvature, look.vignette}, h, area.width, area.height);
  const Box& box = plan.box;
  u.source[0] = w;
  u.source[1] = h;
  u.scanLines = plan.scanLines;
  u.box[0] = area.x + box.x;
  u.box[1] = area.y + box.y;
  u.box[2] = box.width;
  u.box[3] = box.height;
  u.outputHeight = outputHeight;
  u.gamma = float(CrtModel::Gamma);
  // Scales with the source's width: a picture 320 wide takes half of SpotAcross.
  u.spotAcross = float(CrtModel::SpotAcross * w / 640.0);
  u.spotNarrow = float(CrtModel::SpotNarrow);
  u.spotWide = float(CrtModel::SpotWide);
  u.mask = plan.mask ? 1 : 0;
  // The pitch as a share of the picture's width in millimetres, times the box's width, gives
  // output pixels, so a box twice as wide doubles it.
  u.triad = float(CrtModel::TriadPitchMm / CrtModel::PictureWidthMm * box.width);
  u.dotRow = float(CrtModel::DotRowPitchMm / CrtModel::PictureHeightMm * box.height);
  u.maskDepth = float(CrtModel::MaskDepth);
  u.vignette = look.vignette ? 1 : 0;
  u.vignetteAmount = float(CrtModel::Vignette);
  u.curvature = look.curvature ? 1 : 0;
  u.curvatureAmount = float(CrtModel::Curvature);
  return u;
}

void CrtLookGl::Draw(int W, int H, const Look& look) { Draw(Box{0, 0, W, H}, H, look); }

void CrtLookGl::Draw(const Box& area, int framebufferHeight, const Look& look) {
  if (program_ == 0 || texture_.width == 0 || area.width <= 0 || area.height <= 0) return;
  const GlFunctions& f = gl_;
  const CrtUniforms u = CrtLookUniforms(texture_.width, texture_.height, area, framebufferHeight, look);
  // State left on by other drawing could mix, reject or cut the picture; it is not turned back on
  // afterwards.
  f.Disable(Blend);
  f.Disable(DepthTest);
  f.Disable(ScissorTest);
  // GL counts the framebuffer's rows from the bottom.
  f.Viewport(area.x, framebufferHeight - area.y - area.height, area.width, area.height);
  f.UseProgram(program_);
  // A name the linked program does not use gives -1, which the glUniform calls ignore.
  const auto at = [&](const char* name) { return f.GetUniformLocation(program_, name); };
  f.Uniform1i(at("uPicture"), 0);
  f.Uniform2i(at("uSource"), u.source[0], u.source[1]);
  f.Uniform1i(at("uScanLines"), u.scanLines);
  f.Uniform4i(at("uBox"), u.box[0], u.box[1], u.box[2], u.box[3]);
  f.Uniform1i(at("uOutputHeight"), u.outputHeight);
  f.Uniform1f(at("uGamma"), u.gamma);
  f.Uniform1f(at("uSpotAcross"), u.spotAcross);
  f.Uniform1f(at("uSpotNarrow"), u.spotNarrow);
  f.Uniform1f(at("uSpotWide"), u.spotWide);
  f.Uniform1i(at("uMask"), u.mask);
  f.Uniform1f(at("uTriad"), u.triad);
  f.Uniform1f(at("uDotRow"), u.dotRow);
  f.Uniform1f(at("uMaskDepth"), u.maskDepth);
  f.Uniform1i(at("uVignette"), u.vignette);
  f.Uniform1f(at("uVignetteAmount"), u.vignetteAmount);
  f.Uniform1i(at("uCurvature"), u.curvature);
  f.Uniform1f(at("uCurvatureAmount"), u.curvatureAmount);
  f.ActiveTexture(Texture0);
  f.BindTexture(Texture2D, texture_.name);
  f.BindVertexArray(vertexArray_);
  f.DrawArrays(Triangles, 0, 3);
  f.BindVertexArray(0);
  f.UseProgram(0);
}

}  // namespace zenoflux
