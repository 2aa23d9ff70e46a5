#include "NwKeyPath.h"

std::string TNwKeyPath::Full(const std::string& Current, const std::string& Key) const {
  std::string t = Key;
  if (!IsAbsolute(t)) t = (IsRoot(Current) ? Current : Current + D_) + t;
  if (EndsInDelimiter(t)) t.pop_back();
  return t;
}

std::string TNwKeyPath::Name(const std::string& Full) const {
  const size_t p = Full.rfind(D_);
  return p == std::string::npos ? Full : Full.substr(p + 1);
}

std::string TNwKeyPath::Parent(const std::string& Full) const {
  const size_t p = Full.rfind(D_);
  return p != std::string::npos && p > 0 ? Full.substr(0, p) : Root();
}

std::string TNwKeyPath::RegistryKey(const std::string& Current, const std::string& Key) const {
  std::string key = Key;
  if (!IsAbsolute(key)) key = (EndsInDelimiter(Current) ? Current : Current + D_) + key;
  if (EndsInDelimiter(key)) key.pop_back();
  return key;
}

std::string TNwKeyPath::BelowPrefix(const std::string& Prefix, const std::string& Key) const {
  if (EndsInDelimiter(Prefix) && IsAbsolute(Key)) return Prefix + Key.substr(1);
  return Prefix + Key;
}

std::string TNwKeyPath::DeletePath(const std::string& Prefix, const std::string& Key) const {
  return IsRoot(Prefix) && IsAbsolute(Key) ? Key : Prefix + Key;
}

std::string TNwKeyPath::AbovePrefix(const std::string& Prefix, std::string Path) const {
  if (!IsAbsolute(Path)) Path.insert(0, 1, D_);
  if (!IsRoot(Prefix) && Path.compare(0, Prefix.size(), Prefix) == 0 &&
      (Path.size() == Prefix.size() || Path[Prefix.size()] == D_))
    Path.erase(0, Prefix.size());
  return Path.empty() ? Root() : Path;
}

std::string TNwKeyPath::RootPath(const std::string& Value) const {
  std::string path = Value;
  if (EndsInDelimiter(path)) path.pop_back();
  if (!IsAbsolute(path)) path.insert(0, 1, D_);
  return path;
}
