// The save store and the player's options as the game's commands reach them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/error.h"
#include "script/services.h"

struct IArchive;

// The save database in the folder start-up chose, with thumbnails from the script archive. A
// quick save or a load that fails is told in a box captioned "エラー" and play goes on. So does
// a global write that fails at a run's end followed by another run: the progress stays in memory,
// the next run does not read the file over it, and the write is tried again at the next run's end
// and when the store goes at the program's end. When the program ends, a failed write is tried
// once more as the store goes, and only that last failure is told: the progress of the run was
// not saved, and where the file is. GlobalDataUnwritten() stays true after it.
class SaveStore : public ISaveStore {
 public:
  SaveStore(std::u16string_view saveFolder, IArchive* scriptArchive);
  ~SaveStore() override;
  SaveStore(const SaveStore&) = delete;
  SaveStore& operator=(const SaveStore&) = delete;

  void LoadGlobalData() override;
  void SaveGlobalData(AfterRun after) override;
  bool QuickSave() override;
  int32_t NewestQuickSaveSlot() override;
  bool ReadSlotForLoad(int32_t slot) override;
  bool LoadSlot(int32_t slot) override;

 private:
  void TellUnwritten(const ExceptionHandle& e, AfterRun after);
};

// The read flags, the yes/no prompt and the text timing of the settings accessors.
class PlayerOptions : public IPlayerOptions {
 public:
  bool AskYesNo(const char16_t* question) override;
  void MarkPageRead(int32_t page) override;
  bool IsPageRead(int32_t page) const override;
  uint32_t TextSpeed() const override;
  uint32_t AutoWait() const override;
  void SetPrologueSeen() override;
};
