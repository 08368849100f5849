// The SDL backend's drawing of ImGui's frames: rectangles of one colour filled on the pixel grid,
// everything else as SDL geometry.
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

// A quad of ImGui's (the triangles A B C and A C D) that is an upright rectangle of one colour on
// the atlas's white texel: a frame's fill, or one side of a 1 px outline (lines are drawn without
// anti-aliasing). The rectangle to fill holds the pixels whose centres lie inside the quad.
bool SolidRectangle(const ImDrawVert* vtx, const ImDrawIdx* idx, ImVec2 white, SDL_Rect& out) {
  if (idx[3] != idx[0] || idx[4] != idx[2]) return false;
  const ImDrawVert &a = vtx[idx[0]], &b = vtx[idx[1]], &c = vtx[idx[2]], &d = vtx[idx[5]];
  for (const ImDrawVert* v : {&a, &b, &c, &d})
    if (v->col != a.col || v->uv.x != white.x || v->uv.y != white.y) return false;
  const bool across = a.pos.y == b.pos.y && b.pos.x == c.pos.x && c.pos.y == d.pos.y && d.pos.x == a.pos.x;
  const bool down = a.pos.x == b.pos.x && b.pos.y == c.pos.y && c.pos.x == d.pos.x && d.pos.y == a.pos.y;
  if (!across && !down) return false;
  const auto edge = [](float v) { return int(std::ceil(v - 0.5f)); };
  out.x = edge(std::min(a.pos.x, c.pos.x));
  out.y = edge(std::min(a.pos.y, c.pos.y));
  out.w = edge(std::max(a.pos.x, c.pos.x)) - out.x;
  out.h = edge(std::max(a.pos.y, c.pos.y)) - out.y;
  return true;
}

}  // namespace

// Draws the frame as ImGui's SDL-renderer backend would, with one difference. SDL's software
// renderer rasterises a triangle with its corners cut to whole pixels and samples the texture at
// the nearest texel, so a 1 px line as two triangles (or as a strip of the font texture, which
// wants bilinear filtering) came out two pixels thick or a pixel off, depending on where it lay:
// every outline of the menus and dialogs. The rectangles of one colour, which is what frames,
// fills and unsmoothed lines are made of, are filled as rectangles on the pixel grid; text and
// the rest go to SDL's geometry as before.
void RenderImGuiDrawData(SDL_Renderer* renderer, ImDrawData* data) {
  float rsx = 1.0f, rsy = 1.0f;
  SDL_RenderGetScale(renderer, &rsx, &rsy);
  const ImVec2 scale(rsx == 1.0f ? data->FramebufferScale.x : 1.0f, rsy == 1.0f ? data->FramebufferScale.y : 1.0f);
  const int fbWidth = int(data->DisplaySize.x * scale.x), fbHeight = int(data->DisplaySize.y * scale.y);
  if (fbWidth <= 0 || fbHeight <= 0) return;

  SDL_Rect oldViewport, oldClip;
  const bool oldClipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
  SDL_RenderGetViewport(renderer, &oldViewport);
  SDL_RenderGetClipRect(renderer, &oldClip);
  SDL_BlendMode oldBlend = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(renderer, &oldBlend);
  Uint8 oldR = 0, oldG = 0, oldB = 0, oldA = 0;
  SDL_GetRenderDrawColor(renderer, &oldR, &oldG, &oldB, &oldA);
  SDL_RenderSetViewport(renderer, nullptr);
  SDL_RenderSetClipRect(renderer, nullptr);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  const ImVec2 off = data->DisplayPos;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
          SDL_RenderSetViewport(renderer, nullptr);
          SDL_RenderSetClipRect(renderer, nullptr);
        } else {
          cmd.UserCallback(list, &cmd);
        }
        continue;
      }
      const float left = std::max((cmd.ClipRect.x - off.x) * scale.x, 0.0f);
      const float top = std::max((cmd.ClipRect.y - off.y) * scale.y, 0.0f);
      const float right = std::min((cmd.ClipRect.z - off.x) * scale.x, float(fbWidth));
      const float bottom = std::min((cmd.ClipRect.w - off.y) * scale.y, float(fbHeight));
      if (right <= left || bottom <= top) continue;
      const SDL_Rect clip{int(left), int(top), int(right - left), int(bottom - top)};
      SDL_RenderSetClipRect(renderer, &clip);

      const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      const int vertices = list->VtxBuffer.Size - int(cmd.VtxOffset);
      auto* texture = static_cast<SDL_Texture*>(cmd.GetTexID());
      // The triangles from `run` on that are not filled as rectangles go to SDL in one call.
      unsigned run = 0, at = 0;
      const auto drawRun = [&](unsigned end) {
        if (end <= run) return;
        SDL_RenderGeometryRaw(renderer, texture, &vtx->pos.x, int(sizeof(ImDrawVert)),
                              reinterpret_cast<const SDL_Color*>(&vtx->col), int(sizeof(ImDrawVert)), &vtx->uv.x,
                              int(sizeof(ImDrawVert)), vertices, idx + run, int(end - run), int(sizeof(ImDrawIdx)));
      };
      while (at + 6 <= cmd.ElemCount) {
        SDL_Rect rect;
        if (!SolidRectangle(vtx, idx + at, white, rect)) {
          at += 3;
          continue;
        }
        drawRun(at);
        const ImU32 col = vtx[idx[at]].col;
        SDL_SetRenderDrawColor(renderer, Uint8(col >> IM_COL32_R_SHIFT), Uint8(col >> IM_COL32_G_SHIFT),
                               Uint8(col >> IM_COL32_B_SHIFT), Uint8(col >> IM_COL32_A_SHIFT));
        if (rect.w > 0 && rect.h > 0) SDL_RenderFillRect(renderer, &rect);
        at += 6;
        run = at;
      }
      drawRun(cmd.ElemCount);
    }
  }

  SDL_RenderSetViewport(renderer, &oldViewport);
  SDL_RenderSetClipRect(renderer, oldClipped ? &oldClip : nullptr);
  SDL_SetRenderDrawBlendMode(renderer, oldBlend);
  SDL_SetRenderDrawColor(renderer, oldR, oldG, oldB, oldA);
}

void NewImGuiFrame(SDL_Window* window, uint32_t hiddenButtons, int32_t barHeight) {
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < 3; ++b)
    if (hiddenButtons & (1u << b)) io.MouseDown[b] = false;
  if (SDL_GetMouseFocus() == window) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    // The titles' hit boxes begin a row below the bar's top, where a pointer pushed against the
    // screen's top edge rests in full screen: on the bar, only its height counts.
    if (y >= 0 && y < barHeight) y = barHeight / 2;
    io.MousePos = ImVec2(float(x), float(y));
  } else if (!ImGui::IsAnyMouseDown()) {
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  }
  ImGui::NewFrame();
}

}  // namespace platform::sdl
