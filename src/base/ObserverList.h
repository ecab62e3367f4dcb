// The observers of one subject. Callbacks are called from a snapshot taken under the lock,
// never with the lock held, so an observer may subscribe or unsubscribe from its callback.
#pragma once

#include "base/Subscription.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pellix {

template <class Observer>
class ObserverList {
public:
    Subscription add(Observer observer)
    {
        auto entry = std::make_shared<Entry>(std::move(observer));
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
        }
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakState, weakEntry] {
            auto entry = weakEntry.lock();
            if (entry)
                entry->active = false;
            auto state = weakState.lock();
            if (!state || !entry)
                return;
            std::lock_guard lock(state->mutex);
            std::erase(state->entries, entry);
        });
    }

    // Calls visit(observer) for every observer still subscribed.
    template <class Visit>
    void forEach(Visit&& visit) const
    {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(state_->mutex);
            snapshot = state_->entries;
        }
        for (const auto& entry : snapshot) {
            if (entry->active)
                visit(entry->observer);
        }
    }

private:
    struct Entry {
        explicit Entry(Observer o) : observer(std::move(o)) {}
        Observer observer;
        std::atomic<bool> active{true};
    };
    struct State {
        std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace pellix
