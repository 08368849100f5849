// A point of a picture of an archive, for tests that compare the screen with the sample's pictures.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "dxdraw/surface.h"
#include "lib/combase.h"

// The colour at (x, y) of the picture, 0xRRGGBB; 0 when it is missing or not 32-bit.
inline uint32_t PicturePixel(IArchive* archive, const char16_t* name, int x, int y) {
  ComRef<DxDraw::DxSurface> picture(DxDraw::LoadSurfaceArchive_Dx(archive, name));
  if (!picture || picture->GetDepth() != 32) return 0;
  const uint8_t* p = picture->GetPixelAddress(x, y);
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
