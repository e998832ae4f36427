#pragma once
// Named shared states, registered once by the start-up hook and read by commands.
//
// Keyed by type: manage<T> registers a T, state<T>() finds it. The state's name in error texts is
// `T::state_name` when T declares one (static constexpr std::string_view state_name = "service";),
// else the type's name.

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include <boost/core/demangle.hpp>

#include "shell/error_texts.hpp"

namespace qf::shell {

template <class T>
std::string state_name_of() {
    if constexpr (requires { std::string_view{T::state_name}; }) {
        return std::string(std::string_view{T::state_name});
    } else {
        return boost::core::demangle(typeid(T).name());
    }
}

class StateRegistry {
public:
    // Registers `value` under T. A second registration of T is ignored (returns false) and its
    // value released.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        return insert(typeid(T), std::shared_ptr<void>(std::move(value)));
    }

    // The shared handle of T, or texts::state_not_registered naming the state (and `command`
    // when given).
    template <class T>
    std::expected<std::shared_ptr<T>, std::string> get(std::string_view command = {}) const {
        auto found = find(typeid(T));
        if (!found)
            return std::unexpected(texts::state_not_registered(state_name_of<T>(), command));
        return std::static_pointer_cast<T>(std::move(found));
    }

    // Releases every state (in no defined order). The shell calls it when it ends.
    void clear();

private:
    bool insert(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<void> find(std::type_index type) const;

    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace qf::shell
