// Dialog templates for the real-window tests: a control of a kind at its place, with its text.
#pragma once

#include "platform/dialog.h"

namespace xvfbtest {

inline platform::ControlTemplate Control(uint32_t id, platform::ControlType type, platform::Rect rect,
                                         const char16_t* text = u"") {
  platform::ControlTemplate c;
  c.id = id;
  c.type = type;
  c.rect = rect;
  c.text = text;
  return c;
}

}  // namespace xvfbtest
