/*
 * Delivers named notifications to registered callbacks, and reads typed values out of a
 * notification's userInfo. The center owns a shared Registry of entries, each holding an id, a
 * name and a callback. addObserver appends an entry with the next id and returns an Observation
 * that keeps only a weak pointer to the registry and that id. Cancelling, destroying or
 * move-assigning over an Observation removes its entry. An Observation that outlives its center
 * does nothing, because its weak pointer no longer locks. post collects the matching ids first and
 * looks each one up again before calling it, so observers may be added or removed during delivery.
 */
#include "platform/uikit/NotificationCenter.h"

#include <algorithm>

namespace platform {

// Gives a value only when the key exists and holds a double; a key holding a rectangle or any
// other alternative gives nothing, with no conversion.
std::optional<double> Notification::number(const std::string& key) const {
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return std::nullopt;
    if (const double* d = std::get_if<double>(&it->second)) return *d;
    return std::nullopt;
}

std::optional<CGRect> Notification::rect(const std::string& key) const {
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return std::nullopt;
    if (const CGRect* r = std::get_if<CGRect>(&it->second)) return *r;
    return std::nullopt;
}

// Entries stay in the order they were added, so post calls observers for one name in that order.
// Ids start at 1 and only grow, so an id of 0 in an Observation means it holds no entry.
struct NotificationCenter::Registry {
    struct Entry {
        std::size_t id;
        std::string name;
        std::function<void(const Notification&)> callback;
    };
    std::vector<Entry> entries;
    std::size_t nextId = 1;

    bool contains(std::size_t id) const {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
    }
    void remove(std::size_t id) {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; }),
                      entries.end());
    }
};

// The entry this Observation held is removed before it takes over the other's registry and id.
// Zeroing other.id_ keeps the moved-from Observation's destructor or cancel from removing the
// entry it no longer owns.
NotificationCenter::Observation& NotificationCenter::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        cancel();
        registry_ = std::move(other.registry_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

NotificationCenter::Observation::~Observation() { cancel(); }

// Can be called any number of times: the first call clears both the registry pointer and the id,
// so later calls and the destructor find nothing to remove.
void NotificationCenter::Observation::cancel() {
    if (auto r = registry_.lock(); r && id_) r->remove(id_);
    registry_.reset();
    id_ = 0;
}

// Looks the id up in the registry itself, so it is also false when the entry was removed some
// other way, or when the center is gone.
bool NotificationCenter::Observation::active() const {
    auto r = registry_.lock();
    return r && id_ && r->contains(id_);
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<Registry>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Observation NotificationCenter::addObserver(std::string name,
                                                                std::function<void(const Notification&)> callback) {
    // Post-increment: the first observer gets id 1, the next 2, and so on; ids are never reused.
    const std::size_t id = registry_->nextId++;
    registry_->entries.push_back({id, std::move(name), std::move(callback)});
    return Observation(registry_, id);
}

void NotificationCenter::post(const Notification& notification) {
    // Observers may come and go while the notification is delivered: deliver to those that
    // were registered when it was posted and are still registered when their turn comes.
    const auto registry = registry_;
    // The ids are gathered before any callback runs, so an observer that a callback adds for the
    // same name is not called for this post.
    std::vector<std::size_t> ids;
    for (const auto& e : registry->entries) {
        if (e.name == notification.name) ids.push_back(e.id);
    }
    for (std::size_t id : ids) {
        auto it = std::find_if(registry->entries.begin(), registry->entries.end(),
                               [&](const Registry::Entry& e) { return e.id == id; });
        // An entry that an earlier callback in this post removed is skipped here.
        if (it == registry->entries.end()) continue;
        const auto callback = it->callback;  // a copy: the callback may cancel itself
        callback(notification);
    }
}

// Counts the current entries for the name; a cancelled or destroyed Observation has already
// removed its own.
std::size_t NotificationCenter::observerCount(const std::string& name) const {
    return static_cast<std::size_t>(std::count_if(registry_->entries.begin(), registry_->entries.end(),
                                                  [&](const Registry::Entry& e) { return e.name == name; }));
}

}  // namespace platform
