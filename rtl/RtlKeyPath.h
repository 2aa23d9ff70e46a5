// Key paths of the settings store and the registry: names parted by a delimiter, absolute
// when they start with it, the root being the lone delimiter. Each reads them by a rule
// of its own: the tree drops one trailing delimiter, a Simple store keeps everything
// after the root as one name, the store's registry mode joins a store path below its
// root path, and the registry accessor keeps its open key's path without the root.
#pragma once

#include <cstddef>
#include <string>

class TKeyPath {
public:
  explicit TKeyPath(char Delimiter) : D_(Delimiter) {}

  char Delimiter() const { return D_; }
  std::string Root() const { return std::string(1, D_); }
  bool IsRoot(const std::string& Key) const { return Key.size() == 1 && Key[0] == D_; }
  bool IsAbsolute(const std::string& Key) const { return !Key.empty() && Key[0] == D_; }
  bool EndsInDelimiter(const std::string& Key) const { return !Key.empty() && Key.back() == D_; }

  // ---- the tree
  // Key read from the current key Current: an absolute Key stands alone, a relative one
  // lies below Current; one trailing delimiter is dropped.
  std::string Full(const std::string& Current, const std::string& Key) const;
  // The last name of the full path Full, and the path above it (the root at the top).
  std::string Name(const std::string& Full) const;
  std::string Parent(const std::string& Full) const;
  // Where the names of Key end: one trailing delimiter is no name of its own.
  size_t NamesEnd(const std::string& Key) const { return EndsInDelimiter(Key) ? Key.size() - 1 : Key.size(); }

  // ---- a Simple store
  // The one name of Key below the root: a leading delimiter dropped, the rest kept whole.
  std::string SimpleName(const std::string& Key) const { return IsAbsolute(Key) ? Key.substr(1) : Key; }

  // ---- the registry
  // Key read from Current: a relative Key lies below Current, with one delimiter between
  // them; one trailing delimiter is dropped.
  std::string RegistryKey(const std::string& Current, const std::string& Key) const;
  // The registry path of the store path Key below the root path Prefix, for an open.
  std::string BelowPrefix(const std::string& Prefix, const std::string& Key) const;
  // The same for a delete: a prefix that is the root adds nothing, any other stands
  // before the key as it is.
  std::string DeletePath(const std::string& Prefix, const std::string& Key) const;
  // The store path of the registry path Path (with or without its leading delimiter):
  // Prefix taken off when it is a whole-name prefix of it; the root when nothing is left.
  std::string AbovePrefix(const std::string& Prefix, std::string Path) const;
  // A root path as the store keeps it: one trailing delimiter dropped, a leading one added.
  std::string RootPath(const std::string& Value) const;

  // ---- the registry accessor
  // The names Key gives: its leading delimiter and one trailing one left off.
  std::string Names(const std::string& Key) const;
  // The path of Names below the path Parent, one delimiter between when both have names.
  std::string Child(const std::string& Parent, const std::string& Names) const;

private:
  char D_;
};
