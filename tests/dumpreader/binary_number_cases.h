// The BINARY_FLOAT / BINARY_DOUBLE values that the classic and the Data Pump tests write and read
// back bit for bit: zeros of both signs, ordinary values, the extremes, subnormals, infinities
// and NaN. Plain data; any thread.
#pragma once

#include <limits>

struct binary_number {
    const char* name;
    float single;  // the BINARY_FLOAT value
    double wide;   // the BINARY_DOUBLE value
};

inline const binary_number k_binary_numbers[] = {
    {"zero", 0.0f, 0.0},
    {"negative_zero", -0.0f, -0.0},
    {"one_and_a_half", 1.5f, 1.5},
    {"minus_one_and_a_half", -1.5f, -1.5},
    {"a_third", 1.0f / 3, 1.0 / 3},
    {"max", std::numeric_limits<float>::max(), std::numeric_limits<double>::max()},
    {"lowest", std::numeric_limits<float>::lowest(), std::numeric_limits<double>::lowest()},
    {"min_positive", std::numeric_limits<float>::min(), std::numeric_limits<double>::min()},
    {"smallest_subnormal", std::numeric_limits<float>::denorm_min(),
     std::numeric_limits<double>::denorm_min()},
    {"infinity", std::numeric_limits<float>::infinity(), std::numeric_limits<double>::infinity()},
    {"minus_infinity", -std::numeric_limits<float>::infinity(),
     -std::numeric_limits<double>::infinity()},
    {"nan", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()},
};
