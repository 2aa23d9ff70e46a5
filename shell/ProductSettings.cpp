#include "ProductSettings.h"

#include "RtlRegistry.h"

namespace {
constexpr const char ProductKey[] = "\\SOFTWARE\\Norwend\\VxFiles";
}  // namespace

TProductSettings::TProductSettings() noexcept = default;
TProductSettings::~TProductSettings() = default;

void TProductSettings::Open() {
  if (Settings_) return;
  // The product key as the store opens it: for writing, else for reading. Only its answer
  // decides whether the store is handed out.
  TRegistry Key(HKEY_CURRENT_USER);
  OnProductKey_ = Key.OpenKey(ProductKey, true) || Key.OpenKey(ProductKey, false, true);
  std::unique_ptr<TNwIniFile> Store(new TNwIniFile(nullptr));
  // The path first: then switching to the registry opens the product key itself, and a
  // store that cannot open it stands on no other key either.
  Store->SetPath(ProductKey);
  Store->SetUseRegistry(true);
  Store->SetRegRoot(rrtHKEY_CURRENT_USER);
  Store->SetLazyWrite(true);
  Settings_ = std::move(Store);
}

TNwIniFile* TProductSettings::Store() {
  Open();
  return OnProductKey_ ? Settings_.get() : nullptr;
}
