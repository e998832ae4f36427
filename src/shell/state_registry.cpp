/*
 * Keeps one shared state per type in a mutex-guarded map; the first insert for a type wins.
 */
#include "shell/state_registry.hpp"

namespace qf::shell {

bool StateRegistry::insert(std::type_index type, std::shared_ptr<void> value) {
    std::unique_lock lock(mutex_);
    auto [it, inserted] = states_.try_emplace(type, value);
    lock.unlock();
    return inserted;  // a refused `value` is released here, outside the lock
}

std::shared_ptr<void> StateRegistry::find(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(type);
    return it == states_.end() ? nullptr : it->second;
}

void StateRegistry::clear() {
    decltype(states_) gone;
    {
        std::lock_guard lock(mutex_);
        // States are destroyed after the lock is released, so a state's destructor may call back
        // into the registry.
        gone.swap(states_);
    }
}

}  // namespace qf::shell
