#pragma once
// What a send helper reports, in one sense everywhere: the value reached the receiving side's
// queue, or the receiving side is gone (the task that read it has ended) and the value was
// dropped. A sender stops once it meets `receiver_gone`.
//
//   if (co_await send_status(events, status) == Delivery::receiver_gone) co_return;

namespace qf::runtime {

enum class Delivery { delivered, receiver_gone };

}  // namespace qf::runtime
