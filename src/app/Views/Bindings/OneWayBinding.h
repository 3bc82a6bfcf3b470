#pragma once
// A control property that follows one property of an observable source: it is set when the
// binding is made and again at every change notification that carries the property's name.
// The property is read through its getter (a member-function pointer), never looked up by name.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "app/Foundation/ObservableObject.h"
#include "app/Views/Bindings/Binding.h"

namespace zentorra::app {

template <class Source, class Getter>
class OneWayBinding final : public Binding {
 public:
  using Value = std::decay_t<std::invoke_result_t<Getter, const Source&>>;
  using Apply = std::function<void(const Value&)>;

  // The source must outlive the binding.
  OneWayBinding(Source& source, PropertyName name, Getter getter, Apply apply)
      : source_(source), getter_(getter), apply_(std::move(apply)) {
    apply_(std::invoke(getter_, std::as_const(source_)));
    subscription_ = source_.SubscribePropertyChanges([this, name](PropertyPhase phase, PropertyName changed) {
      if (phase == PropertyPhase::Changed && changed == name) apply_(std::invoke(getter_, std::as_const(source_)));
    });
  }
  ~OneWayBinding() override { source_.UnsubscribePropertyChanges(subscription_); }

 private:
  Source& source_;
  Getter getter_;
  Apply apply_;
  SubscriptionId subscription_ = 0;
};

template <class Source, class Getter, class Setter, class Apply>
void BindOneWay(BindingSet& set, Source& source, const PropertyDescriptor<Getter, Setter>& property, Apply&& apply) {
  set.Add(std::make_unique<OneWayBinding<Source, Getter>>(source, property.Name, property.Get,
                                                          std::forward<Apply>(apply)));
}

}  // namespace zentorra::app
