// What the player is told when the save file fails: what was not done, what the cause means for
// them, and the database's own text as a detail line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/error.h"

// The cause behind the database's text (its own text for a code), told as what it means for the
// player: a read-only folder or file, a full disk, a file in use...; empty when it names none.
std::u16string SaveFailureCause(std::u16string_view detail);

// The operation that failed.
enum class SaveTask { Save, QuickSave, Load, Delete, Comment, List };

// The box text: the task's sentence (slot is its number, 1 to 99, where the task has one), the
// cause in the player's words where the detail names one (a read-only folder or file, a full
// disk, ...), and the detail itself.
std::u16string SaveFailureText(SaveTask task, int32_t slot, std::u16string_view detail);
// The failure in a box captioned "エラー", and its line in the debugger output.
void ShowSaveFailure(SaveTask task, int32_t slot, const ExceptionHandle& e);
