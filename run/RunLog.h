#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The run log's lines. Each is built in a buffer of at most MaxLineLength
// characters; anything beyond is cut off. Entropy is written in fixed point
// with four decimals, rounded, with the caller's decimal separator.
namespace RunLog {

constexpr std::size_t MaxLineLength = 50;
inline constexpr std::string_view EndLine = "Normal End of Job";

std::string FormatEntropy(double entropy, std::string_view separator);
std::string StartLine(double entropy, std::string_view separator);
std::string RoundLine(std::int32_t round, std::int32_t roundTally, double entropy,
                      std::string_view separator);
std::string TallyLine(std::int32_t tally11, std::int32_t tally22, std::int32_t tally32);

}  // namespace RunLog
