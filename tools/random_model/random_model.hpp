#pragma once
// Full-size speech model files with random weights, so that recognition costs
// what a trained model of the same shape costs without shipping one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace orvane_tools {

// Copies the hyper-parameters, mel filters and vocabulary of `header_model` (a
// weightless test model) and appends every tensor its shape needs, f16 weights
// drawn from `seed`. The same inputs always give the same bytes.
std::expected<void, std::string> write_random_model(const std::filesystem::path& header_model,
                                                    const std::filesystem::path& out, std::uint64_t seed);

}  // namespace orvane_tools
