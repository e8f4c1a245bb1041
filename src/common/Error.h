#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace quorvant {

// The one error type that commands throw; its text is shown to the user as it stands
// (UTF-8), so it must read as a sentence of its own.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words for what was thrown (UTF-8): its own text, or what memory running out is called.
inline const char* failureText(const std::exception_ptr& failure) noexcept
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "Не хватает памяти";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Неизвестная ошибка";
    }
}

} // namespace quorvant
