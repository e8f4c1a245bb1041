/*
 * Sorts a failure by rethrowing it, so that the handlers can tell its type and, for a fetch error,
 * its kind.
 */
#include "run/RunCounts.h"

#include "harvest/HttpClient.h"

#include <new>

namespace quorvant {

void RunCounts::countFailure(std::exception_ptr failure)
{
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const FetchError& error) {
        if (error.kind() == FetchError::Kind::Address)
            ++offSite;
        else if (error.kind() == FetchError::Kind::Connection)
            ++noConnection;
        else
            ++refused; // a status, a redirection, a response too large
    } catch (...) {
        ++refused;
    }
}

} // namespace quorvant
