#pragma once
// Maps component type names used in content to constructors and field tables.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "behaviour.h"
#include "field_reader.h"

namespace rf {

class ComponentRegistry {
 public:
  using Create = std::function<std::unique_ptr<Behaviour>()>;
  using Fields = std::function<void(Behaviour&, FieldReader&)>;

  // Registers T under `name`; `fields` reads its authored values (may be empty for no fields).
  template <class T>
  void add(std::string name, std::function<void(T&, FieldReader&)> fields = {}) {
    Entry e;
    e.create = [] { return std::unique_ptr<Behaviour>(new T()); };
    if (fields) e.fields = [fields](Behaviour& b, FieldReader& r) { fields(static_cast<T&>(b), r); };
    entries_[std::move(name)] = std::move(e);
  }

  bool has(std::string_view name) const { return entries_.find(name) != entries_.end(); }
  // Builds a component and reads its fields; a ContentError names what is wrong.
  std::unique_ptr<Behaviour> create(std::string_view name, FieldReader& reader) const;

 private:
  struct Entry {
    Create create;
    Fields fields;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace rf
