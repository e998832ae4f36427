#pragma once
// The dispatcher of page commands.

#include "shell/request.hpp"

namespace qf {

// Takes the program's commands: answers the immediate ones before it returns and moves the
// others into tasks on the async runtime. Any other name is left to the shell (false).
bool invoke_handler(shell::Request& request);

}  // namespace qf
