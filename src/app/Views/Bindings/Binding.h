#pragma once
// A binding joins a control to a property of a source object for as long as it lives; destroying
// it ends every subscription and connection it made. A BindingSet holds the bindings made for one
// data context, so replacing the data context drops them all at once.

#include <memory>
#include <utility>
#include <vector>

namespace zentorra::app {

class Binding {
 public:
  Binding() = default;
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
  virtual ~Binding() = default;
};

class BindingSet {
 public:
  template <class B>
  B& Add(std::unique_ptr<B> binding) {
    B& added = *binding;
    bindings_.push_back(std::move(binding));
    return added;
  }
  // Ends the bindings, newest first, so a binding never outlives one it was made after.
  void Clear() noexcept {
    while (!bindings_.empty()) bindings_.pop_back();
  }
  ~BindingSet() { Clear(); }

 private:
  std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace zentorra::app
