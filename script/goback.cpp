// The ring of recent pages that going back a little returns to.
#include "script/goback.h"

#include "script/executor.h"
#include "textscript/statement.h"

namespace {

void CopyVariables(const VariableTable& from, VariableTable& to) {
  to.Clear();
  for (const auto& [hash, v] : from) to.Insert(CloneVariable(*v));
}

}  // namespace

void GoBackRing::Start(int32_t page) {
  m_Requested = false;
  if (g_SceneReplayMode) return;
  m_Entries.clear();
  Push(page);
  m_Entries.back().start = true;
}

void GoBackRing::Take(int32_t page) {
  if (g_SceneReplayMode) return;
  // The page left behind showed nothing: the run only passed it, so it is no place to go back to.
  // The run's start stays all the same: it is where the player loaded or began, text or not.
  if (!m_Entries.empty() && !m_Entries.back().shown && !m_Entries.back().start) m_Entries.pop_back();
  Push(page);
}

void GoBackRing::MarkShown() {
  if (g_SceneReplayMode || m_Entries.empty()) return;
  m_Entries.back().shown = true;
}

void GoBackRing::Push(int32_t page) {
  if (m_Entries.size() >= kEntries) m_Entries.pop_front();
  GoBackEntry& e = m_Entries.emplace_back();
  e.page = page;
  for (int i = 0; i < kSceneBuffers; ++i) e.scene[i] = g_SceneState[i];
  CopyVariables(g_Variables, e.live);
  CopyVariables(g_SavedVariables, e.snapshot);
  e.backlogCount = g_BackLog ? g_BackLog->Appended() : 0;
  m_Restored = false;
}

void GoBackRing::Request(bool atQuestion) {
  if (g_SceneReplayMode || m_Entries.empty()) return;
  m_Requested = true;
  m_AtQuestion = atQuestion;
}

bool GoBackRing::TakeRequest() {
  const bool requested = m_Requested;
  m_Requested = false;
  return requested;
}

int32_t GoBackRing::Restore() {
  m_Requested = false;
  if (m_Entries.empty()) return -1;
  // The newest entry is the page now shown; the one before it is the previous page.
  const bool newest = m_AtQuestion && !m_Restored;
  if (!newest && m_Entries.size() > 1) m_Entries.pop_back();
  const GoBackEntry& e = m_Entries.back();
  for (int i = 0; i < kSceneBuffers; ++i) g_SceneState[i] = e.scene[i];
  CopyVariables(e.live, g_Variables);
  CopyVariables(e.snapshot, g_SavedVariables);
  if (g_BackLog) g_BackLog->TrimTo(e.backlogCount);
  m_Restored = true;
  return e.page;
}
