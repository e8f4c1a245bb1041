#pragma once

#include <memory>

namespace quorvant {

// An object of a C library, freed by that library's own function.
template <auto release> struct Released {
    void operator()(auto* object) const { release(object); }
};
template <typename T, auto release> using CHandle = std::unique_ptr<T, Released<release>>;

} // namespace quorvant
