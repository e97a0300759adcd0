// TItemView: one of the core's item lists as the windows, the scripts and the file operations see
// it: the list follows the core's (its storage may move between calls), its items are read-only.
// They change an item only through the core's commands. GUI thread only, as the list it shows.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

class TImageItem;

class TItemView {
public:
    using value_type = const TImageItem*;
    using const_iterator = const TImageItem* const*;
    using iterator = const_iterator;

    explicit TItemView(const std::vector<TImageItem*>& Items) : items_(&Items) {}

    [[nodiscard]] size_t size() const { return items_->size(); }
    [[nodiscard]] bool empty() const { return items_->empty(); }
    const TImageItem* operator[](size_t Index) const { return (*items_)[Index]; }
    const TImageItem* front() const { return items_->front(); }
    const TImageItem* back() const { return items_->back(); }
    const_iterator begin() const { return items_->data(); }
    const_iterator end() const { return items_->data() + items_->size(); }
    std::reverse_iterator<const_iterator> rbegin() const { return std::reverse_iterator(end()); }
    std::reverse_iterator<const_iterator> rend() const { return std::reverse_iterator(begin()); }
    operator std::span<const TImageItem* const>() const { return {begin(), end()}; }
    // A copy of the list as it stands, for a caller that keeps it across the core's commands.
    [[nodiscard]] std::vector<const TImageItem*> Copy() const { return {begin(), end()}; }

private:
    const std::vector<TImageItem*>* items_;
};
