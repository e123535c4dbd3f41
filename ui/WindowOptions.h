#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The window program's command line: artificial-society [--seed N].
struct TWindowOptions {
  std::optional<std::uint32_t> Seed;
  bool Help = false;
  bool Version = false;
};

struct TWindowArguments {
  TWindowOptions Options;
  // One line naming the argument and what is allowed; empty when all is well.
  std::string Error;
};

namespace WindowOptions {

inline constexpr std::string_view SeedRange = "a whole number from 0 to 4294967295";

// A seed written in plain decimal, 0 to 2^32 - 1; nothing else.
std::optional<std::uint32_t> ParseSeed(std::string_view text);

// args[0] is the program. Arguments that are not the program's own are an
// error, unless allowUnknown: then they are left for the toolkit, which
// takes its own options (-platform, -style, ...) before the second pass.
TWindowArguments Parse(const std::vector<std::string>& args, bool allowUnknown);

std::string Usage();

}  // namespace WindowOptions
