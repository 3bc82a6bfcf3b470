#pragma once
// The change notifications that the window's bindings follow.
//
// Rows of the difference list derive from this too and a list can hold a million of them, so the
// base is a plain class of one pointer: the listener list exists only once something listens.
// Everything here is used on the UI thread, except that rows may be built (with nobody listening)
// on a pool thread before they are handed over, and freed on one once nobody holds them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "Models/InternedString.h"

namespace zentorra::app {

enum class PropertyPhase { Changing, Changed };

// A property's name, as the notifications carry it. Always a string literal, so a listener may
// compare it by value and keep it.
using PropertyName = std::string_view;

// A handle that ends a subscription; 0 is no subscription.
using SubscriptionId = std::uint64_t;

// A list of callbacks that may subscribe and unsubscribe while it is being raised.
template <class... Args>
class ListenerList {
 public:
  using Handler = std::function<void(Args...)>;

  SubscriptionId Add(Handler handler) {
    if (!entries_) entries_ = std::make_unique<std::vector<Entry>>();
    const SubscriptionId id = ++lastId_;
    entries_->push_back({id, std::make_shared<Handler>(std::move(handler))});
    return id;
  }
  void Remove(SubscriptionId id) noexcept {
    if (!entries_) return;
    std::erase_if(*entries_, [id](const Entry& e) { return e.Id == id; });
  }
  bool Empty() const noexcept { return !entries_ || entries_->empty(); }

  // Calls every handler present when the raise starts; a handler removed meanwhile is still
  // called once, as the copy holds it (the handler objects themselves stay alive through it).
  void Raise(Args... args) const {
    if (Empty()) return;
    const std::vector<Entry> snapshot = *entries_;
    for (const Entry& e : snapshot) (*e.Callback)(args...);
  }

 private:
  struct Entry {
    SubscriptionId Id;
    std::shared_ptr<Handler> Callback;
  };
  std::unique_ptr<std::vector<Entry>> entries_;
  inline static SubscriptionId lastId_ = 0;  // UI thread only
};

// One observable property as bindings see it: the name its notifications carry, its getter and,
// for a property the window writes, its public setter. Declared once per property, so a binding
// cannot pair one property's name with another's getter.
template <class Getter, class Setter = std::nullptr_t>
struct PropertyDescriptor {
  PropertyName Name;
  Getter Get;
  Setter Set = nullptr;
};
template <class Getter>
PropertyDescriptor(PropertyName, Getter) -> PropertyDescriptor<Getter>;
template <class Getter, class Setter>
PropertyDescriptor(PropertyName, Getter, Setter) -> PropertyDescriptor<Getter, Setter>;

namespace detail {
template <class T>
bool PropertyEquals(const T& a, const T& b) {
  return a == b;
}
// NaN equals NaN, so a NaN written twice notifies once.
inline bool PropertyEquals(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
template <class U>
bool PropertyEquals(const std::shared_ptr<U>& a, const std::shared_ptr<U>& b) {
  return a.get() == b.get();  // snapshots, collections and rows go by identity
}
}  // namespace detail

class ObservableObject {
 public:
  using PropertyHandler = std::function<void(PropertyPhase, PropertyName)>;

  ObservableObject() = default;
  ObservableObject(const ObservableObject&) = delete;
  ObservableObject& operator=(const ObservableObject&) = delete;

  SubscriptionId SubscribePropertyChanges(PropertyHandler handler) {
    return listeners_.Add(std::move(handler));
  }
  void UnsubscribePropertyChanges(SubscriptionId id) noexcept { listeners_.Remove(id); }

 protected:
  ~ObservableObject() = default;

  void RaisePropertyChanging(PropertyName name) const { listeners_.Raise(PropertyPhase::Changing, name); }
  void RaisePropertyChanged(PropertyName name) const { listeners_.Raise(PropertyPhase::Changed, name); }

  // The one way a property changes: an equal value changes nothing; otherwise changing (the
  // property, then the one it also notifies), store, side effect, changed (in the same order).
  // Returns whether the value changed.
  template <class T, class U, class SideEffect>
  bool SetProperty(T& field, U&& value, PropertyName name, PropertyName alsoNotifies,
                   SideEffect&& sideEffect) {
    T newValue(std::forward<U>(value));
    if (detail::PropertyEquals(field, newValue)) return false;
    RaisePropertyChanging(name);
    if (!alsoNotifies.empty()) RaisePropertyChanging(alsoNotifies);
    field = std::move(newValue);
    sideEffect();
    RaisePropertyChanged(name);
    if (!alsoNotifies.empty()) RaisePropertyChanged(alsoNotifies);
    return true;
  }
  template <class T, class U>
  bool SetProperty(T& field, U&& value, PropertyName name, PropertyName alsoNotifies = {}) {
    return SetProperty(field, std::forward<U>(value), name, alsoNotifies, [] {});
  }

 private:
  ListenerList<PropertyPhase, PropertyName> listeners_;
};

}  // namespace zentorra::app
