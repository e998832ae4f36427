#pragma once

#include <string>

#include "build_data/provider.hpp"

namespace qf {

// The "noData" answer to a request: its key, its display name (or the key), its role and
// why there is nothing to show.
BuildResult no_build_data(const BuildRequest& request, std::string detail);

}  // namespace qf
