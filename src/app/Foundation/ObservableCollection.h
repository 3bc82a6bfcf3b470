#pragma once
// A list of rows that tells its listeners about inserts, removals and resets, in the shape a Qt
// item model needs (first index and count), so a view can follow it without rereading it whole.

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "app/Foundation/ObservableObject.h"

namespace zentorra::app {

enum class CollectionChange { Inserted, Removed, Reset };

struct CollectionChangeEvent {
  CollectionChange Kind;
  std::size_t First = 0;  // Inserted, Removed: the first index concerned
  std::size_t Count = 0;  // Inserted, Removed: how many items
};

template <class T>
class ObservableCollection {
 public:
  using Item = std::shared_ptr<T>;
  // Before a change (so a view can announce it) and after it.
  using Handler = std::function<void(PropertyPhase, const CollectionChangeEvent&)>;

  ObservableCollection() = default;
  // Takes a whole list at once, without a notification per item.
  explicit ObservableCollection(std::vector<Item> items) noexcept : items_(std::move(items)) {}
  ObservableCollection(const ObservableCollection&) = delete;
  ObservableCollection& operator=(const ObservableCollection&) = delete;

  std::size_t Count() const noexcept { return items_.size(); }
  bool Empty() const noexcept { return items_.empty(); }
  const Item& operator[](std::size_t index) const noexcept { return items_[index]; }
  const std::vector<Item>& Items() const noexcept { return items_; }
  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }

  void Add(Item item) { Insert(items_.size(), std::move(item)); }
  // Appends all of `items` with one inserted notification: a view then lays them out once.
  void AddRange(std::vector<Item> items) {
    if (items.empty()) return;
    const CollectionChangeEvent e{CollectionChange::Inserted, items_.size(), items.size()};
    listeners_.Raise(PropertyPhase::Changing, e);
    items_.insert(items_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    listeners_.Raise(PropertyPhase::Changed, e);
  }
  void Insert(std::size_t index, Item item) {
    const CollectionChangeEvent e{CollectionChange::Inserted, index, 1};
    listeners_.Raise(PropertyPhase::Changing, e);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    listeners_.Raise(PropertyPhase::Changed, e);
  }
  void RemoveAt(std::size_t index) {
    const CollectionChangeEvent e{CollectionChange::Removed, index, 1};
    listeners_.Raise(PropertyPhase::Changing, e);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    listeners_.Raise(PropertyPhase::Changed, e);
  }
  // Empties the list with one reset notification.
  void Clear() {
    const CollectionChangeEvent e{CollectionChange::Reset};
    listeners_.Raise(PropertyPhase::Changing, e);
    items_.clear();
    listeners_.Raise(PropertyPhase::Changed, e);
  }

  SubscriptionId Subscribe(Handler handler) { return listeners_.Add(std::move(handler)); }
  void Unsubscribe(SubscriptionId id) noexcept { listeners_.Remove(id); }

 private:
  std::vector<Item> items_;
  ListenerList<PropertyPhase, const CollectionChangeEvent&> listeners_;
};

template <class T>
using ObservableCollectionPtr = std::shared_ptr<ObservableCollection<T>>;

}  // namespace zentorra::app
