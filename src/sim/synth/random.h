// Seeded random numbers whose sequence is the same on every platform: the engine is defined
// exactly by the C++ standard, the distributions (unlike std::*_distribution) are our own.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace zev::sim {

class Random {
  public:
    explicit Random(std::uint64_t seed) : m_engine(seed) {}

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(m_engine() >> 11) * 0x1.0p-53; }
    double uniform(double low, double high) { return low + (high - low) * unit(); }
    // Uniform whole number in [low, high].
    std::int64_t integer(std::int64_t low, std::int64_t high) {
        return low +
               static_cast<std::int64_t>(m_engine() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool chance(double probability) { return unit() < probability; }
    // Standard normal deviate (Box-Muller).
    double normal() {
        const double u = 1.0 - unit();  // (0, 1]
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * unit());
    }

  private:
    std::mt19937_64 m_engine;
};

}  // namespace zev::sim
