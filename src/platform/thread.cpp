/*
 * Starts a POSIX thread with a chosen stack size, runs a std::function on it and joins it before
 * returning, so the body may refer to the caller's locals.
 */
#include "platform/thread.hpp"

#include <memory>

#include <pthread.h>

namespace qf::platform::detail {

namespace {

void* thread_entry(void* arg) {
    auto* body = static_cast<std::function<void()>*>(arg);
    (*body)();  // the body catches everything itself
    return nullptr;
}

}  // namespace

std::expected<void, OsError> run_joined(std::size_t stack_size, std::function<void()> body) {
    pthread_attr_t attr;
    if (int rc = ::pthread_attr_init(&attr); rc != 0) return std::unexpected(OsError{rc});
    struct AttrGuard {
        pthread_attr_t* attr;
        ~AttrGuard() { ::pthread_attr_destroy(attr); }
    } guard{&attr};
    if (int rc = ::pthread_attr_setstacksize(&attr, stack_size); rc != 0)
        return std::unexpected(OsError{rc});
    pthread_t thread;
    // Handing over the address of the local `body` works because pthread_join below waits for the
    // thread while `body` is still alive.
    if (int rc = ::pthread_create(&thread, &attr, &thread_entry, &body); rc != 0)
        return std::unexpected(OsError{rc});
    if (int rc = ::pthread_join(thread, nullptr); rc != 0) return std::unexpected(OsError{rc});
    return {};
}

}  // namespace qf::platform::detail
