#include "ProductSettings.h"

namespace {
constexpr const char ProductKey[] = "\\SOFTWARE\\Norwend\\VxFiles";
}  // namespace

TProductSettings::TProductSettings() noexcept = default;
TProductSettings::~TProductSettings() = default;

void TProductSettings::Open() {
  if (Settings_) return;
  std::unique_ptr<TNwIniFile> Store(new TNwIniFile(nullptr));
  // The path first: switching to the registry then creates the product key (or opens it to
  // be read), the one open of it; a store that can do neither stands on no key at all, so
  // its reads find nothing and its writes try the product key again, never another key.
  Store->SetPath(ProductKey);
  Store->SetUseRegistry(true);
  Store->SetRegRoot(rrtHKEY_CURRENT_USER);
  Store->SetLazyWrite(true);
  Settings_ = std::move(Store);
}

TNwIniFile* TProductSettings::Store() {
  Open();
  return Settings_.get();
}
