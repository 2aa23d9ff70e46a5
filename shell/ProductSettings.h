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
  // The store, or null when its key is not the product key, so that no other key is ever
  // read or written.
  TNwIniFile* Store();

private:
  std::unique_ptr<TNwIniFile> Settings_;
};
