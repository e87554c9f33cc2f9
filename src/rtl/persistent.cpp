/*
 * Keeps the published property lists of each class in a process-wide registry behind a shared
 * mutex: registration locks it exclusively, lookups share it. Each registration appends its vector
 * to a std::list, whose nodes never move, and points the class's map entry at it. TPropInfo
 * pointers handed out earlier therefore stay valid after a class registers again. Lookups follow
 * the Parent chain. The Get/Set functions check that the record has the needed accessor, throw
 * EPropertyError when it is missing, and then call it.
 */
#include "rtl/persistent.h"

#include <list>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "rtl/unicode.h"

namespace qob {

namespace {

struct PropertyRegistry {
  std::shared_mutex lock;
  // Lists are never freed, so property records stay valid for the process
  // even when a class registers again.
  std::list<std::vector<TPropInfo>> lists;
  // Points into lists; re-registration replaces the pointer and leaves the older vector in place.
  std::unordered_map<TClass, const std::vector<TPropInfo>*> byClass;
};

PropertyRegistry& Registry() {
  // A function-local static is built on first use, so registrations made during static
  // initialisation still find it.
  static PropertyRegistry registry;
  return registry;
}

const std::vector<TPropInfo>* DeclaredProperties(PropertyRegistry& registry, TClass c) {
  auto found = registry.byClass.find(c);
  return found == registry.byClass.end() ? nullptr : found->second;
}

[[noreturn]] void RaisePropertyError(const char16_t* what, const TPropInfo& prop) {
  throw EPropertyError(u"Property " + std::u16string(prop.Name) + what);
}

}  // namespace

void RegisterPublishedProperties(TClass AClass, std::vector<TPropInfo> AProperties) {
  PropertyRegistry& registry = Registry();
  std::unique_lock guard(registry.lock);
  registry.byClass[AClass] = &registry.lists.emplace_back(std::move(AProperties));
}

std::vector<const TPropInfo*> GetPropList(TClass AClass) {
  PropertyRegistry& registry = Registry();
  std::shared_lock guard(registry.lock);
  std::vector<TClass> chain;
  // The chain is gathered leaf-first and walked root-first, so ancestors' properties come first in
  // the result.
  for (TClass c = AClass; c; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> result;
  for (auto c = chain.rbegin(); c != chain.rend(); ++c)
    if (const std::vector<TPropInfo>* props = DeclaredProperties(registry, *c))
      for (const TPropInfo& prop : *props) result.push_back(&prop);
  return result;
}

const TPropInfo* GetPropInfo(TClass AClass, std::u16string_view AName) {
  const WideString wanted = UpperCase(AName);
  PropertyRegistry& registry = Registry();
  std::shared_lock guard(registry.lock);
  // Searches from the most derived class up, so a descendant's property hides an ancestor's of the
  // same name. Names are compared upper-cased.
  for (TClass c = AClass; c; c = c->Parent)
    if (const std::vector<TPropInfo>* props = DeclaredProperties(registry, c))
      for (const TPropInfo& prop : *props)
        if (UpperCase(prop.Name) == wanted) return &prop;
  return nullptr;
}

Variant GetPropValue(const TPersistent& AInstance, const TPropInfo& AProp) {
  if (!AProp.GetValue) RaisePropertyError(u" cannot be read as a value", AProp);
  return AProp.GetValue(AInstance);
}

void SetPropValue(TPersistent& AInstance, const TPropInfo& AProp, const Variant& AValue) {
  if (!AProp.SetValue) RaisePropertyError(u" cannot be written as a value", AProp);
  AProp.SetValue(AInstance, AValue);
}

TMethod GetMethodProp(const TPersistent& AInstance, const TPropInfo& AProp) {
  if (!AProp.GetMethod) RaisePropertyError(u" is not a readable event", AProp);
  return AProp.GetMethod(AInstance);
}

void SetMethodProp(TPersistent& AInstance, const TPropInfo& AProp, const TMethod& AValue) {
  if (!AProp.SetMethod) RaisePropertyError(u" is not a writable event", AProp);
  AProp.SetMethod(AInstance, AValue);
}

TObject* GetObjectProp(const TPersistent& AInstance, const TPropInfo& AProp) {
  if (!AProp.GetObject) RaisePropertyError(u" cannot be read as an object", AProp);
  return AProp.GetObject(AInstance);
}

void SetObjectProp(TPersistent& AInstance, const TPropInfo& AProp, TObject* AValue) {
  if (!AProp.SetObject) RaisePropertyError(u" cannot be written as an object", AProp);
  // The setter casts to the declared class: anything else must not reach it.
  if (AValue && !AValue->InheritsFrom(AProp.PropType->ClassType))
    RaisePropertyError(u" cannot hold that class of object", AProp);
  AProp.SetObject(AInstance, AValue);
}

}  // namespace qob
