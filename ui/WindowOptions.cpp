/*
 * Turns the window program's arguments into options or a one-line error, and writes its usage
 * text. Parse goes through the arguments once and leaves the seed's value to ParseSeed, which
 * settles what counts as a seed. Usage ends with the plain-text help from WindowHelp.
 */
#include "ui/WindowOptions.h"

#include <charconv>

#include "ui/WindowHelp.h"

namespace WindowOptions {

std::optional<std::uint32_t> ParseSeed(std::string_view text) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit value below. Leading zeros
  // count, so an eleven-digit "00000000001" is refused.
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The wider type lets 4294967296 be read and then refused, not wrapped to 0.
  if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFull)
    return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

TWindowArguments Parse(const std::vector<std::string>& args, bool allowUnknown) {
  TWindowArguments result;
  // Returns a copy of result, so options read before the error are still in it.
  auto fail = [&result](std::string message) {
    result.Error = std::move(message);
    return result;
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.Options.Help = true;
    } else if (arg == "--version") {
      result.Options.Version = true;
    } else if (arg == "--seed" || arg.starts_with("--seed=")) {
      if (result.Options.Seed) return fail("--seed: given more than once; give it once");
      std::string value;
      if (arg == "--seed") {
        if (i + 1 == args.size())
          return fail("--seed: a value is missing; expected " + std::string(SeedRange));
        // Takes the next argument whatever it looks like: "--seed --help" is an error about the
        // value '--help', not a call for help.
        value = args[++i];
      } else {
        // Skips the 7 characters of "--seed="; with nothing after them the value is empty, which
        // ParseSeed refuses.
        value = arg.substr(7);
      }
      result.Options.Seed = ParseSeed(value);
      if (!result.Options.Seed)
        return fail("--seed: '" + value + "' is not allowed; expected " + std::string(SeedRange));
    } else if (!allowUnknown) {
      // With allowUnknown a foreign argument is passed over, but a bad or repeated --seed is still
      // an error.
      return fail("'" + arg + "' is not an option of this program; allowed: --seed N, --help, " +
                  "--version");
    }
  }
  return result;
}

std::string Usage() {
  return "Usage: artificial-society [--seed N]\n"
         "\n"
         "The window of the social-influence simulation: agents on a 50 x 50 lattice that\n"
         "wraps at its edges take the majority view of trait 1 among their neighbours,\n"
         "visited in a fresh random order each round.\n"
         "\n"
         "Options:\n"
         "  --seed N   base seed, 0 to 4294967295: run k of the session (from 0) uses\n"
         "             seed N + k, and the society shown at start-up is the one the\n"
         "             first run starts from; without it every run takes the clock's\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "Toolkit options such as -platform or -style are passed on to Qt.\n"
         "\n" +
         WindowHelp::PlainText();
}

}  // namespace WindowOptions
