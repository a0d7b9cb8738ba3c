// Debian ships boost.context built for its fcontext back end, which has no record of the running
// ucontext fiber; sanitizer builds switch to the ucontext back end and keep that record here.
#include <boost/context/fiber.hpp>

namespace boost::context::detail {

fiber_activation_record *&fiber_activation_record::current() noexcept
{
    // The record of the thread's own stack, made on first use; each thread has its own.
    thread_local fiber_activation_record mainRecord;
    thread_local fiber_activation_record *current = &mainRecord;
    return current;
}

} // namespace boost::context::detail
