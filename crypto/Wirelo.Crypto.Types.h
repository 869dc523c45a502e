#pragma once
// Array types shared by the crypto library and an object list that owns its entries.

#include "crypto/Wirelo.Crypto.Support.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace quenvail::crypto {

using TBytes = std::vector<uint8_t>;
using TIntArr = std::vector<int32_t>;
using TLongWordArr = std::vector<uint32_t>;

// A list of objects that destroys each entry when it leaves the list by removal,
// clearing or the list's own destruction; only Extract hands an entry back alive.
template <typename T>
class TWireloCryptoObjectList {
public:
    TWireloCryptoObjectList() = default;
    TWireloCryptoObjectList(const TWireloCryptoObjectList&) = delete;
    TWireloCryptoObjectList& operator=(const TWireloCryptoObjectList&) = delete;
    TWireloCryptoObjectList(TWireloCryptoObjectList&&) noexcept = default;
    TWireloCryptoObjectList& operator=(TWireloCryptoObjectList&&) noexcept = default;

    std::size_t Count() const { return items_.size(); }
    T* operator[](std::size_t index) const { return items_[CheckedIndex(index)].get(); }

    // Returns the index of the new entry.
    std::size_t Add(std::unique_ptr<T> item) {
        items_.push_back(std::move(item));
        return items_.size() - 1;
    }
    void Insert(std::size_t index, std::unique_ptr<T> item) {
        if (index > items_.size()) index = items_.size();
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    }
    // -1 when the object is not in the list.
    std::ptrdiff_t IndexOf(const T* item) const {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == item) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    void Delete(std::size_t index) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(index)));
    }
    // Destroys the object if it is in the list; answers its former index or -1.
    std::ptrdiff_t Remove(const T* item) {
        const std::ptrdiff_t index = IndexOf(item);
        if (index >= 0) items_.erase(items_.begin() + index);
        return index;
    }
    std::unique_ptr<T> Extract(std::size_t index) {
        std::unique_ptr<T> item = std::move(items_[CheckedIndex(index)]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        return item;
    }
    void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::size_t CheckedIndex(std::size_t index) const {
        if (index >= items_.size()) throw ERangeError("List index out of bounds");
        return index;
    }
    std::vector<std::unique_ptr<T>> items_;
};

}  // namespace quenvail::crypto
