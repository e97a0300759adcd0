// TOwnedItemView: the core's owning list of items (AllItems()) as the windows, the scripts and the
// file operations see it: the list follows the core's, its items are read-only. They change an
// item only through the core's commands. GUI thread only, as the list it shows.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

class TImageItem;

class TOwnedItemView {
    using TList = std::vector<std::unique_ptr<TImageItem>>;

public:
    // Walks the list handing each item out read-only. Random access, but the items are handed out
    // by value, so to the older algorithms it is an input iterator.
    class const_iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = const TImageItem*;
        using difference_type = std::ptrdiff_t;
        using reference = const TImageItem*;
        using pointer = void;

        const_iterator() = default;
        explicit const_iterator(const std::unique_ptr<TImageItem>* At) : at_(At) {}
        const TImageItem* operator*() const { return at_->get(); }
        const TImageItem* operator[](difference_type N) const { return at_[N].get(); }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++at_;
            return was;
        }
        const_iterator& operator--()
        {
            --at_;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            --at_;
            return was;
        }
        const_iterator& operator+=(difference_type N)
        {
            at_ += N;
            return *this;
        }
        const_iterator& operator-=(difference_type N)
        {
            at_ -= N;
            return *this;
        }
        friend const_iterator operator+(const_iterator I, difference_type N) { return I += N; }
        friend const_iterator operator+(difference_type N, const_iterator I) { return I += N; }
        friend const_iterator operator-(const_iterator I, difference_type N) { return I -= N; }
        friend difference_type operator-(const_iterator A, const_iterator B) { return A.at_ - B.at_; }
        friend auto operator<=>(const_iterator A, const_iterator B) = default;

    private:
        const std::unique_ptr<TImageItem>* at_ = nullptr;
    };
    using iterator = const_iterator;
    using value_type = const TImageItem*;

    explicit TOwnedItemView(const TList& Items) : items_(&Items) {}

    [[nodiscard]] size_t size() const { return items_->size(); }
    [[nodiscard]] bool empty() const { return items_->empty(); }
    const TImageItem* operator[](size_t Index) const { return (*items_)[Index].get(); }
    const TImageItem* front() const { return items_->front().get(); }
    const TImageItem* back() const { return items_->back().get(); }
    const_iterator begin() const { return const_iterator(items_->data()); }
    const_iterator end() const { return const_iterator(items_->data() + items_->size()); }
    // A copy of the list as it stands, for a caller that keeps it across the core's commands.
    [[nodiscard]] std::vector<const TImageItem*> Copy() const { return {begin(), end()}; }

private:
    const TList* items_;
};
