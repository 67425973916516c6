/*
 * Builds a component by its content name: constructs it, lets its field table read the authored
 * values, then finishes the reader.
 */
#include "component_registry.h"

namespace rf {

std::unique_ptr<Behaviour> ComponentRegistry::create(std::string_view name, FieldReader& reader) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw ContentError(reader.where() + ": unknown component type \"" + std::string(name) + "\"");
  auto b = it->second.create();
  if (it->second.fields) it->second.fields(*b, reader);
  reader.finish();
  return b;
}

}  // namespace rf
