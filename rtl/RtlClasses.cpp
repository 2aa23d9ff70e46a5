#include "RtlClasses.h"

#include <algorithm>

#include "RtlExcept.h"

void TPersistent::Assign(const TPersistent* Source) {
  if (Source && Source->AssignTo(this)) return;
  throw EConvertError(Format(SAssignError, Source ? Source->ClassName() : "nil", ClassName()));
}

bool TPersistent::AssignTo(TPersistent*) const { return false; }

TComponent::TComponent(TComponent* AOwner) : Owner_(AOwner) {
  if (Owner_) Owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  // Owned components go first, the last inserted first; each unhooks itself from us.
  while (!Components_.empty()) delete Components_.back();
  if (Owner_) Owner_->RemoveComponent(this);
}

void TComponent::EndLoading() {
  if (!Loading_) return;
  Loading_ = false;
  Loaded();
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(Components_.begin(), Components_.end(), c);
  if (it != Components_.end()) Components_.erase(it);
}
