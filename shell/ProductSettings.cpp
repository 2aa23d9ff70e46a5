#include "ProductSettings.h"

namespace {
constexpr const char ProductKey[] = "\\SOFTWARE\\Norwend\\VxFiles";
}  // namespace

TProductSettings::TProductSettings() noexcept = default;
TProductSettings::~TProductSettings() = default;

void TProductSettings::Open() {
  if (Settings_) return;
  std::unique_ptr<TNwIniFile> Store(new TNwIniFile(nullptr));
  Store->SetUseRegistry(true);
  Store->SetRegRoot(rrtHKEY_CURRENT_USER);
  Store->SetLazyWrite(true);
  Store->SetPath(ProductKey);
  Settings_ = std::move(Store);
}

TNwIniFile* TProductSettings::Store() {
  Open();
  // A key that could not be opened leaves the store on another path.
  return Settings_->Path() == ProductKey ? Settings_.get() : nullptr;
}
