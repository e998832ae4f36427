#pragma once
// The tag store of the embedded files, loaded once for the whole test program.

#include <gtest/gtest.h>

#include <utility>

#include "recommend/tag_store.hpp"

namespace qf::recommend::test {

inline const TagStore& store() {
    static const TagStore loaded = [] {
        auto s = load_tag_store();
        if (!s) ADD_FAILURE() << describe_tag_load_error(s.error());
        return s ? std::move(*s) : TagStore{};
    }();
    return loaded;
}

}  // namespace qf::recommend::test
