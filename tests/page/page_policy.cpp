// Prints the page's content security policy as the program sends it, for the page tests'
// loopback server.

#include <cstdio>

#include "config/app_context.hpp"

int main() {
    std::puts(qf::config::content_security_policy().c_str());
    return 0;
}
