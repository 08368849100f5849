// The backlog: the run's last messages again over the dimmed scene, with a scroll bar and the
// speaker faces that play a message's voice again.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/geometry.h"
#include "script/executor.h"
#include "script/screens/album.h"

constexpr int kBacklogLineColumns = 46;  // a full-width character takes two
constexpr int kBacklogVisibleLines = 25;
constexpr int kBacklogLineHeight = 24;

// One display line: a stretch of an entry's text; an empty line has no characters.
struct BACKLOGLINE {
  const char16_t* text = nullptr;
  size_t length = 0;
};

// A face of a voiced entry: its rectangle when the list is scrolled to the top and its voice.
struct BACKLOGVOICE {
  platform::Rect rect;
  const char16_t* voice = nullptr;
};

// How the text view lays a line out: the width in pixels it gives a code point, and the widest a
// line may be drawn there. Without an advance, lines are cut by columns alone.
struct BacklogMeasure {
  std::function<int32_t(char32_t)> advance;
  int32_t room = 0;
};

// The display lines and face buttons of the backlog, oldest entry first: a voiced entry's face
// beside its first line, its text cut at each line feed (which is dropped) and before the
// character that would take a line past 46 columns or past the measure's room, then an empty
// line. A surrogate pair stays whole; a line feed right after a line of 46 columns starts an empty
// line of its own. Both point into the list, which must outlive them.
struct BacklogLayout {
  std::vector<BACKLOGLINE> lines;
  std::vector<BACKLOGVOICE> voices;
};
BacklogLayout CutBacklogLines(const BackLogList& backlog, const BacklogMeasure& measure = {});

// The backlog screen over g_BackLog, shown until a right press or Escape. A ScriptException met
// while it waits is raised again after the screen is released.
void RunBackLog(const ScreenSources& sources);
