/*
 * Gives an error's message, which is its detail text unchanged.
 */
#include "net/http_error.hpp"

namespace qf::net {

std::string describe(const HttpError& error) { return error.detail; }

}  // namespace qf::net
