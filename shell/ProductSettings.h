// The user's product settings in the registry, as both menus read and write them: opened
// once, and handed out only while the store stands on the product key.
#pragma once

#include <memory>

#include "NwIni.h"

class TProductSettings {
public:
  TProductSettings() noexcept;
  ~TProductSettings();
  TProductSettings(const TProductSettings&) = delete;
  TProductSettings& operator=(const TProductSettings&) = delete;

  // Opens the settings store on the product key, once; Store opens it too.
  void Open();
  // The store, or null when the product key could not be opened, so that no other key is
  // ever read or written.
  TNwIniFile* Store();

private:
  std::unique_ptr<TNwIniFile> Settings_;
  bool OnProductKey_ = false;
};
