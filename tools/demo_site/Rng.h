#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvant::demo {

// A small deterministic generator (splitmix64): the same seed gives the same site on every
// machine, which the standard distributions do not promise.
class Rng {
public:
    Rng(std::uint64_t seed, std::uint64_t stream, std::uint64_t index)
        : state_(mix(seed ^ mix(stream * 0x9E3779B97F4A7C15ULL + index + 1)))
    {
    }

    std::uint64_t next()
    {
        state_ += 0x9E3779B97F4A7C15ULL;
        return mix(state_);
    }
    // Uniform in [0, n); n > 0.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool percent(int p) { return below(100) < p; }
    template <typename Container> const auto& pick(const Container& items)
    {
        return items[std::size_t(below(int(items.size())))];
    }

private:
    static std::uint64_t mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

} // namespace quorvant::demo
