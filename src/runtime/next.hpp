#pragma once
// What one pass of a long-lived task answers: the task goes on with its next pass, or it stops
// (one of its end conditions was met).
//
//   if (co_await events.send(status) == Delivery::receiver_gone) co_return Next::stop;

#include <cstdint>

namespace qf::runtime {

enum class Next : std::uint8_t { go_on, stop };

}  // namespace qf::runtime
