/*
 * Wraps a request and a reason into the no-data result, copying the key and role and resolving the
 * display name once.
 */
#include "build_data/no_build_data.hpp"

namespace qf {

BuildResult no_build_data(const BuildRequest& request, std::string detail) {
    return BuildResult::no_data(NoBuildData{
        .champion_key = request.champion_key,
        .champion_name = std::string(request.display_name()),
        .role = request.role,
        .detail = std::move(detail),
    });
}

}  // namespace qf
