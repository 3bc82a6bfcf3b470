#pragma once
// A control property bound both ways to one property of an observable source: the control follows
// the property's change notifications, and every change the user makes is written at once through
// the property's public setter, so the setter's equality test, notifications and side effects run
// as for any other write. A failure that escapes the write stops at the window's failure boundary.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include <QMetaObject>
#include <QObject>

#include "app/Foundation/FailureBoundary.h"
#include "app/Foundation/ObservableObject.h"
#include "app/Views/Bindings/Binding.h"

namespace zentorra::app {

template <class Source, class Getter, class Setter>
class TwoWayBinding final : public Binding {
 public:
  using Value = std::decay_t<std::invoke_result_t<Getter, const Source&>>;
  using Apply = std::function<void(const Value&)>;
  using WriteBack = std::function<void(Value)>;
  // Connects the control's user-change signal to the write-back it is given.
  using Connect = std::function<QMetaObject::Connection(WriteBack)>;

  TwoWayBinding(Source& source, PropertyName name, Getter getter, Setter setter, FailureBoundary& boundary,
                Apply apply, const Connect& connect)
      : source_(source), getter_(getter), setter_(setter), apply_(std::move(apply)) {
    Show();
    subscription_ = source_.SubscribePropertyChanges([this, name](PropertyPhase phase, PropertyName changed) {
      if (phase == PropertyPhase::Changed && changed == name) Show();
    });
    connection_ = connect([this, &boundary](Value value) {
      if (showing_) return;  // the control echoing what the source just gave it
      boundary.Run([&] { std::invoke(setter_, source_, std::move(value)); });
    });
  }
  ~TwoWayBinding() override {
    QObject::disconnect(connection_);
    source_.UnsubscribePropertyChanges(subscription_);
  }

 private:
  void Show() {
    struct Restore {
      bool& Flag;
      bool Old;
      ~Restore() { Flag = Old; }
    } restore{showing_, std::exchange(showing_, true)};
    apply_(std::invoke(getter_, std::as_const(source_)));
  }

  Source& source_;
  Getter getter_;
  Setter setter_;
  Apply apply_;
  SubscriptionId subscription_ = 0;
  QMetaObject::Connection connection_;
  bool showing_ = false;
};

template <class Source, class Getter, class Setter, class Apply, class Connect>
void BindTwoWay(BindingSet& set, Source& source, const PropertyDescriptor<Getter, Setter>& property,
                FailureBoundary& boundary, Apply&& apply, Connect&& connect) {
  using B = TwoWayBinding<Source, Getter, Setter>;
  set.Add(std::make_unique<B>(source, property.Name, property.Get, property.Set, boundary,
                              typename B::Apply(std::forward<Apply>(apply)),
                              typename B::Connect(std::forward<Connect>(connect))));
}

}  // namespace zentorra::app
