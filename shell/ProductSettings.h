// The user's product settings in the registry, as both menus read and write them: opened
// once, on the product key and never on another.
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
  // The store, opened first when needed; it reads and writes the product key or nothing.
  TNwIniFile* Store();

private:
  std::unique_ptr<TNwIniFile> Settings_;
};
