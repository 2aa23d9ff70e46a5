#include "RtlKeyPath.h"

std::string TKeyPath::Full(const std::string& Current, const std::string& Key) const {
  std::string t = Key;
  if (!IsAbsolute(t)) t = (IsRoot(Current) ? Current : Current + D_) + t;
  if (EndsInDelimiter(t)) t.pop_back();
  return t;
}

std::string TKeyPath::Name(const std::string& Full) const {
  const size_t p = Full.rfind(D_);
  return p == std::string::npos ? Full : Full.substr(p + 1);
}

std::string TKeyPath::Parent(const std::string& Full) const {
  const size_t p = Full.rfind(D_);
  return p != std::string::npos && p > 0 ? Full.substr(0, p) : Root();
}

std::string TKeyPath::RegistryKey(const std::string& Current, const std::string& Key) const {
  std::string key = Key;
  if (!IsAbsolute(key)) key = (EndsInDelimiter(Current) ? Current : Current + D_) + key;
  if (EndsInDelimiter(key)) key.pop_back();
  return key;
}

std::string TKeyPath::BelowPrefix(const std::string& Prefix, const std::string& Key) const {
  if (EndsInDelimiter(Prefix) && IsAbsolute(Key)) return Prefix + Key.substr(1);
  return Prefix + Key;
}

std::string TKeyPath::DeletePath(const std::string& Prefix, const std::string& Key) const {
  return IsRoot(Prefix) && IsAbsolute(Key) ? Key : Prefix + Key;
}

std::string TKeyPath::AbovePrefix(const std::string& Prefix, std::string Path) const {
  if (!IsAbsolute(Path)) Path.insert(0, 1, D_);
  if (!IsRoot(Prefix) && Path.compare(0, Prefix.size(), Prefix) == 0 &&
      (Path.size() == Prefix.size() || Path[Prefix.size()] == D_))
    Path.erase(0, Prefix.size());
  return Path.empty() ? Root() : Path;
}

std::string TKeyPath::RootPath(const std::string& Value) const {
  std::string path = Value;
  if (EndsInDelimiter(path)) path.pop_back();
  if (!IsAbsolute(path)) path.insert(0, 1, D_);
  return path;
}

std::string TKeyPath::Names(const std::string& Key) const {
  std::string names = IsAbsolute(Key) ? Key.substr(1) : Key;
  if (EndsInDelimiter(names)) names.pop_back();
  return names;
}

std::string TKeyPath::Child(const std::string& Parent, const std::string& Names) const {
  return Parent.empty() || Names.empty() ? Parent + Names : Parent + D_ + Names;
}
