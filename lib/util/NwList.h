// Growable pointer list with a fixed growth and shrink policy, an optional owning mode
// and a delete notification.
#pragma once

#include <cstdint>
#include <functional>

#include "RtlClasses.h"
#include "RtlExcept.h"

class ENwListError : public Exception {
public:
  using Exception::Exception;
};

class TNwList;

// Items are objects so that the owning mode can destroy them through the virtual
// destructor; any pointer to a TObject descendant, or null, may be stored.
using TNwListItem = TObject*;
// Called before an item leaves the list; setting Item to null tells the list that the
// handler took it over (the slot is cleared and the list does not destroy it).
using TNwListDeleteEvent = std::function<void(TNwList* Sender, TNwListItem& Item)>;

class TNwList : public TPersistent {
public:
  static constexpr int32_t MaxListSize = 0x7FFFFFF;

  TNwList() = default;
  ~TNwList() override;
  const char* ClassName() const override { return "TNwList"; }

  int32_t Add(TNwListItem Item);
  virtual TNwListItem Get(int32_t Index) const;
  virtual void Put(int32_t Index, TNwListItem Item);
  virtual void Delete(int32_t Index);
  virtual void DeleteRange(int32_t First, int32_t Last);
  int32_t Remove(TNwListItem Item);
  int32_t IndexOf(TNwListItem Item) const;
  virtual void Clear();
  virtual void Grow();
  void SetCapacity(int32_t NewCapacity);
  void SetCount(int32_t NewCount);
  void Assign(const TPersistent* Source) override;
  virtual void TriggerDeleteEvent(TNwListItem Item, int32_t Index);
  void CheckRange(int32_t Index) const;

  int32_t Count() const { return Count_; }
  int32_t Capacity() const { return Capacity_; }
  bool AutoClearObjects() const { return AutoClearObjects_; }
  void SetAutoClearObjects(bool value) { AutoClearObjects_ = value; }
  const TNwListDeleteEvent& OnDelete() const { return OnDelete_; }
  void SetOnDelete(TNwListDeleteEvent handler) { OnDelete_ = std::move(handler); }
  // The item array, null while Capacity is 0.
  TNwListItem* List() const { return List_; }

private:
  void ResizeArray(int32_t NewCapacity);
  void Shrink();
  void DestroySlot(int32_t Index);
  void RemoveSlots(int32_t First, int32_t Number);

  bool AutoClearObjects_ = false;
  int32_t Capacity_ = 0;
  int32_t Count_ = 0;
  TNwListItem* List_ = nullptr;
  TNwListDeleteEvent OnDelete_;
};
