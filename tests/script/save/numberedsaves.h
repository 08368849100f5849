// Saves that tell which save they hold, for the tests of damaged files: each slot's comment and
// its variable "N" carry 100 + the slot, beside twenty more variables.
#pragma once

#include <string>

#include "lib/sjis.h"
#include "script/save/savedb.h"
#include "script/save/slots.h"
#include "textscript/variables.h"

namespace savetest {

inline void SaveNumberedSlots(int first, int last) {
  for (int slot = first; slot <= last; ++slot) {
    g_SavedVariables.Clear();
    for (int v = 0; v < 20; ++v) g_SavedVariables.Set(u"V" + SjisToWide(std::to_string(v)), v);
    g_SavedVariables.Set(u"N", 100 + slot);
    SaveSlot(slot, std::to_string(100 + slot).c_str());
  }
}

// Loads the slot (raising as a load does) and tells whether it held its own save, whole.
inline bool LoadsItsOwnSave(int slot) {
  SAVEHEADER h;
  ReadSlotHeader(slot, &h);
  LoadSlot(slot);
  auto value = [](const char16_t* name) {
    const ScriptVariable* v = g_Variables.Find(ScriptVariable::kInteger, name);
    return v ? v->m_Value : INT32_MIN;
  };
  return std::string(h.m_Comment) == std::to_string(100 + slot) && value(u"N") == 100 + slot && value(u"V19") == 19;
}

}  // namespace savetest
