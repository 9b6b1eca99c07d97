#pragma once
// The map behind every JSON object. Members keep the order they were added in (the encoder writes
// them so, and stored files and peers see that order), and a key is found through a hash index
// rather than by walking the members: reading an object of n members costs time in n, not n².
// Objects of a few members, by far the most common, are walked as before and carry no index.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// SipHash-1-3 of the bytes, under a key drawn at random once per process: keys come from servers
// and files, and with a hash anyone can compute, thousands of keys can be made to share one slot.
std::uint64_t jsonKeyHash(std::string_view bytes) noexcept;

struct JsonKeyTraits {
    static std::uint64_t hash(std::string_view key) noexcept { return jsonKeyHash(key); }
    static bool equal(std::string_view a, std::string_view b) noexcept { return a == b; }
};

// The shape nlohmann::basic_json asks of its ObjectType (that of nlohmann::ordered_map): a key is
// added only once (emplace and insert keep the first value, operator[] finds the member already
// there), erase keeps the order of the rest, and two maps are equal when their members are, in order.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>, class Traits = JsonKeyTraits>
class IndexedOrderedMap {
public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<const Key, T>;
    using Container = std::vector<value_type, Allocator>;
    using allocator_type = Allocator;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using reverse_iterator = typename Container::reverse_iterator;
    using const_reverse_iterator = typename Container::const_reverse_iterator;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using reference = value_type&;
    using const_reference = const value_type&;
    // What basic_json consults to accept a string_view or a C string as a key.
    using key_compare = std::equal_to<>;

    // Up to this many members an object is walked; past it the index is built.
    static constexpr size_type kWalkedMembers = 8;

    IndexedOrderedMap() = default;
    explicit IndexedOrderedMap(const Allocator& alloc) : items_(alloc) {}
    template <class It>
    IndexedOrderedMap(It first, It last, const Allocator& alloc = Allocator()) : items_(alloc) {
        insert(first, last);
    }
    IndexedOrderedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : items_(alloc) {
        insert(init.begin(), init.end());
    }

    iterator begin() noexcept { return items_.begin(); }
    iterator end() noexcept { return items_.end(); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    const_iterator cbegin() const noexcept { return items_.cbegin(); }
    const_iterator cend() const noexcept { return items_.cend(); }
    reverse_iterator rbegin() noexcept { return items_.rbegin(); }
    reverse_iterator rend() noexcept { return items_.rend(); }
    const_reverse_iterator rbegin() const noexcept { return items_.rbegin(); }
    const_reverse_iterator rend() const noexcept { return items_.rend(); }

    bool empty() const noexcept { return items_.empty(); }
    size_type size() const noexcept { return items_.size(); }
    size_type max_size() const noexcept { return std::min<size_type>(items_.max_size(), kMaxMembers); }
    void clear() noexcept {
        items_.clear();
        slots_.clear();
    }

    std::pair<iterator, bool> emplace(const key_type& key, T&& t) { return emplaceMember(key, std::move(t)); }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
        return emplaceMember(std::forward<KeyType>(key), std::move(t));
    }

    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    T& operator[](KeyType&& key) {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }
    const T& operator[](const key_type& key) const { return at(key); }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    const T& operator[](KeyType&& key) const {
        return at(std::forward<KeyType>(key));
    }

    T& at(const key_type& key) { return memberAt(key); }
    const T& at(const key_type& key) const { return memberAt(key); }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    T& at(KeyType&& key) {
        return memberAt(key);
    }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    const T& at(KeyType&& key) const {
        return memberAt(key);
    }

    iterator find(const key_type& key) { return begin() + static_cast<difference_type>(position(key)); }
    const_iterator find(const key_type& key) const { return begin() + static_cast<difference_type>(position(key)); }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    iterator find(KeyType&& key) {
        return begin() + static_cast<difference_type>(position(key));
    }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    const_iterator find(KeyType&& key) const {
        return begin() + static_cast<difference_type>(position(key));
    }

    size_type count(const key_type& key) const { return position(key) == size() ? 0 : 1; }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    size_type count(KeyType&& key) const {
        return position(key) == size() ? 0 : 1;
    }

    size_type erase(const key_type& key) { return eraseKey(key); }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int> = 0>
    size_type erase(KeyType&& key) {
        return eraseKey(key);
    }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last) {
        const auto from = static_cast<size_type>(first - begin());
        const auto to = static_cast<size_type>(last - begin());
        const size_type removed = to - from;
        if (removed == 0) return first;
        if (!slots_.empty()) {
            for (size_type i = from; i < to; ++i) unplace(i);
            for (Slot& slot : slots_)
                if (slot.item > to) slot.item -= static_cast<std::uint32_t>(removed);
        }
        // A member's key is const, so the members after the gap are rebuilt in place, not assigned.
        for (size_type i = from; i + removed < items_.size(); ++i) {
            items_[i].~value_type();
            ::new (static_cast<void*>(std::addressof(items_[i]))) value_type(std::move(items_[i + removed]));
        }
        for (size_type i = 0; i < removed; ++i) items_.pop_back();
        return begin() + static_cast<difference_type>(from);
    }

    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value) {
        const std::string_view key(value.first);
        const std::uint64_t hash = slots_.empty() ? 0 : Traits::hash(key);
        const size_type at = position(key, hash);
        if (at != size()) return {begin() + static_cast<difference_type>(at), false};
        return append(key, hash, [&] { items_.push_back(value); });
    }
    template <class InputIt, class = std::enable_if_t<std::is_convertible_v<
                                 typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it) insert(*it);
    }

    friend bool operator==(const IndexedOrderedMap& a, const IndexedOrderedMap& b) { return a.items_ == b.items_; }
    friend auto operator<=>(const IndexedOrderedMap& a, const IndexedOrderedMap& b) { return a.items_ <=> b.items_; }

private:
    // item is the member's position plus one (0: an empty slot); hash is the low half of its key's hash.
    struct Slot {
        std::uint32_t item = 0;
        std::uint32_t hash = 0;
    };
    static constexpr size_type kMaxMembers = 0xFFFFFFFEu;

    static std::uint32_t low(std::uint64_t hash) noexcept { return static_cast<std::uint32_t>(hash); }

    // The position of the key's member, or size() when there is none. hash is the key's hash
    // when the map has an index (unused otherwise).
    size_type position(std::string_view key, std::uint64_t hash) const noexcept {
        if (slots_.empty()) {
            for (size_type i = 0; i < items_.size(); ++i)
                if (Traits::equal(items_[i].first, key)) return i;
            return items_.size();
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = low(hash) & mask;; s = (s + 1) & mask) {
            const Slot& slot = slots_[s];
            if (slot.item == 0) return items_.size();
            if (slot.hash == low(hash) && Traits::equal(items_[slot.item - 1].first, key)) return slot.item - 1;
        }
    }
    template <class K>
    size_type position(const K& key) const noexcept {
        const std::string_view view(key);
        return position(view, slots_.empty() ? 0 : Traits::hash(view));
    }

    template <class K>
    T& memberAt(const K& key) {
        const size_type at = position(key);
        if (at == size()) throw std::out_of_range("key not found");
        return items_[at].second;
    }
    template <class K>
    const T& memberAt(const K& key) const {
        const size_type at = position(key);
        if (at == size()) throw std::out_of_range("key not found");
        return items_[at].second;
    }

    template <class K>
    size_type eraseKey(const K& key) {
        const size_type at = position(key);
        if (at == size()) return 0;
        const auto it = begin() + static_cast<difference_type>(at);
        erase(it, std::next(it));
        return 1;
    }

    template <class K>
    std::pair<iterator, bool> emplaceMember(K&& key, T&& t) {
        const std::string_view view(key);
        const std::uint64_t hash = slots_.empty() ? 0 : Traits::hash(view);
        const size_type at = position(view, hash);
        if (at != size()) return {begin() + static_cast<difference_type>(at), false};
        return append(view, hash, [&] { items_.emplace_back(std::forward<K>(key), std::move(t)); });
    }

    // Adds the member add() appends, of the given key (whose hash is given when the map has an
    // index). The index grows first, so a failure to allocate leaves the map as it was; the key
    // is hashed before add() may move it away.
    template <class Add>
    std::pair<iterator, bool> append(std::string_view key, std::uint64_t hash, Add add) {
        const size_type n = items_.size() + 1;
        if (n > kMaxMembers) throw std::length_error("too many members in a JSON object");
        if (n > kWalkedMembers && slots_.empty()) hash = Traits::hash(key);
        if (n > kWalkedMembers && (slots_.empty() || n * 4 > slots_.size() * 3)) rebuild(slotsFor(n));
        add();
        if (!slots_.empty()) place(n, hash);
        return {std::prev(end()), true};
    }

    static size_type slotsFor(size_type members) {
        size_type slots = 16;
        while (members * 4 > slots * 3) slots *= 2;
        return slots;
    }

    // A new index of the given size for the members there are: the hashes kept in the old one
    // are reused, a map without one hashes its keys.
    void rebuild(size_type size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        if (old.empty()) {
            for (size_type i = 0; i < items_.size(); ++i) place(i + 1, Traits::hash(items_[i].first));
        } else {
            for (const Slot& slot : old)
                if (slot.item != 0) place(slot.item, slot.hash);
        }
    }

    void place(size_type item, std::uint64_t hash) noexcept {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = low(hash) & mask;
        while (slots_[s].item != 0) s = (s + 1) & mask;
        slots_[s] = Slot{static_cast<std::uint32_t>(item), low(hash)};
    }

    // Takes the member at index out of the index; the slots after it move back into the gap
    // where their own first slot allows, so every search still ends at its first empty slot.
    void unplace(size_type index) noexcept {
        const std::size_t mask = slots_.size() - 1;
        std::size_t hole = low(Traits::hash(items_[index].first)) & mask;
        while (slots_[hole].item != index + 1) hole = (hole + 1) & mask;
        for (std::size_t next = (hole + 1) & mask; slots_[next].item != 0; next = (next + 1) & mask) {
            const std::size_t home = slots_[next].hash & mask;
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = Slot{};
    }

    Container items_;
    std::vector<Slot> slots_;  // empty while the members are walked
};

}  // namespace platform
