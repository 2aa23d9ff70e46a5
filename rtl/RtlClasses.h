// Object, persistent-object and component bases of the class-library layer.
#pragma once

#include <string>
#include <vector>

// Common base with a virtual destructor: owners that destroy items "as objects"
// (an owning pointer list, a component's owner) delete them through it.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
  virtual const char* ClassName() const { return "TObject"; }
};

// An object whose state can be copied from another object of a known kind.
class TPersistent : public TObject {
public:
  const char* ClassName() const override { return "TPersistent"; }
  // Copies Source into this object. The base raises EConvertError
  // "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TPersistent* Source);

protected:
  // Lets a source that knows this object's kind copy itself into it; false when it can't.
  virtual bool AssignTo(TPersistent* Dest) const;
};

// A component: an optional owner that destroys it, a name, and a notification
// once its stored properties have been assigned (BeginLoading ... EndLoading).
class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  const char* ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return Owner_; }
  const std::string& Name() const { return Name_; }
  void SetName(const std::string& value) { Name_ = value; }
  int ComponentCount() const { return static_cast<int>(Components_.size()); }
  TComponent* Component(int index) const { return Components_.at(static_cast<size_t>(index)); }

  // Loading from a stored description: properties are set between these two calls,
  // and EndLoading sends the loaded notification once.
  void BeginLoading() { Loading_ = true; }
  void EndLoading();
  bool IsLoading() const { return Loading_; }

protected:
  virtual void Loaded() {}

private:
  void InsertComponent(TComponent* c) { Components_.push_back(c); }
  void RemoveComponent(TComponent* c);

  TComponent* Owner_;
  std::string Name_;
  std::vector<TComponent*> Components_;
  bool Loading_ = false;
};
