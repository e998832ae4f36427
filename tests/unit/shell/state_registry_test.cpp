/*
 * Checks StateRegistry, which holds shared pointers to state objects keyed by their type. manage
 * keeps the first registration of a type, returns false for any later one and drops that pointer.
 * get<T> returns the stored pointer or an error text that names the state by T's state_name, or by
 * its type name when none is declared, plus the requesting command when one is given. clear
 * releases every state it holds.
 */
#include <gtest/gtest.h>

#include "shell/state_registry.hpp"

namespace qf::shell {
namespace {

struct Named {
    static constexpr std::string_view state_name = "service";
    int value = 0;
};
struct Unnamed {
    int value = 0;
};

TEST(StateRegistry, ManagedStateIsSharedAndFoundByType) {
    StateRegistry states;
    auto value = std::make_shared<Named>(Named{7});
    EXPECT_TRUE(states.manage(value));
    auto found = states.get<Named>();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->get(), value.get());
    // Lookup is by type only, so a type that was never managed is not found.
    EXPECT_FALSE(states.get<Unnamed>());
}

TEST(StateRegistry, SecondRegistrationIsIgnoredAndReleased) {
    StateRegistry states;
    EXPECT_TRUE(states.manage(std::make_shared<Named>(Named{1})));
    auto second = std::make_shared<Named>(Named{2});
    std::weak_ptr<Named> watch = second;
    EXPECT_FALSE(states.manage(std::move(second)));
    // The rejected pointer was the only owner left, so its object is destroyed at once.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ((*states.get<Named>())->value, 1);
}

TEST(StateRegistry, NotRegisteredTextNamesStateAndCommand) {
    StateRegistry states;
    EXPECT_EQ(states.get<Named>("source_label").error(),
              "state \"service\" is not registered (needed by command \"source_label\")");
    // Without a declared name the type's name stands in.
    EXPECT_EQ(states.get<Unnamed>().error(),
              "state \"qf::shell::(anonymous namespace)::Unnamed\" is not registered");
}

TEST(StateRegistry, ClearReleasesStates) {
    StateRegistry states;
    auto value = std::make_shared<Named>();
    std::weak_ptr<Named> watch = value;
    states.manage(std::move(value));
    // After clear, the registry holds no reference, so the last owner is gone and get fails.
    states.clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(states.get<Named>());
}

}  // namespace
}  // namespace qf::shell
