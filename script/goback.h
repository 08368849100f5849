// Going back a little (Ctrl+Z): the ring of recent pages a run can return to, each with what the
// page started from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "script/scene.h"
#include "textscript/variables.h"

// The ScriptException code a frame raises for going back a little.
constexpr int32_t kGoBackCode = 2;

// What a page started from: its number (-1: the first statement), the five resume buffers, the
// live and snapshot variables, and how many backlog entries the run had appended by then; and
// whether the page showed text, which makes it a page the player can go back to. The place the
// run started or was loaded at is one whatever it showed.
struct GoBackEntry {
  int32_t page = -1;
  bool shown = false;
  bool start = false;
  SCENESTATE scene[kSceneBuffers];
  VariableTable live;
  VariableTable snapshot;
  uint64_t backlogCount = 0;
};

// The newest kEntries pages of a game run that showed text, and the page the run is on. The run
// takes the first entry at its start, every page statement one more; a page the player never saw
// (one that only jumps, or holds nothing but a choice menu) gives way to the next, so going back
// never stops on it. The place the run started or was loaded at stays, even when it showed no
// text: a game loaded at a choice menu that stands on a page of its own goes back to that menu as
// the load showed it. A go-back raised while the run waits is noted here, and the run then
// restores the chosen entry and runs again from its page. A replayed scene keeps nothing and
// notes nothing: going back ends the replay.
class GoBackRing {
 public:
  static constexpr size_t kEntries = 16;

  // Empties the ring and takes the entry of the run's start, a stop whatever it shows.
  void Start(int32_t page);
  // Takes the entry of a page the run reached, in place of the newest when that page showed no
  // text and is not the run's start; the oldest goes beyond kEntries.
  void Take(int32_t page);
  // Notes that the page the run is on shows text.
  void MarkShown();
  // Notes that the player asked to go back. atQuestion: at a choice menu whose own page printed
  // the question, so that page is the one to show again; anywhere else it is the page before.
  void Request(bool atQuestion);
  // True once, after Request: the run should go back.
  bool TakeRequest();
  // Brings back the chosen entry: the last page before the one the run is on that showed text,
  // or at a choice whose own page printed the question, that page. It brings back the resume
  // buffers, both variable tables, and the backlog cut to the entries appended before it (those
  // already dropped from its front stay gone). The entries after it go; pressed again before a
  // new page is reached, the one before it is chosen; a single entry is chosen itself. Returns
  // the page to run from.
  int32_t Restore();

  size_t Count() const { return m_Entries.size(); }
  const GoBackEntry& Newest() const { return m_Entries.back(); }

 private:
  void Push(int32_t page);

  std::deque<GoBackEntry> m_Entries;
  bool m_Requested = false;
  bool m_AtQuestion = false;
  // The newest entry is the one last restored: the next go-back goes one further.
  bool m_Restored = false;
};
