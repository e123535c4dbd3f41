#include "ui/WindowOptions.h"

#include <charconv>

namespace WindowOptions {

std::optional<std::uint32_t> ParseSeed(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFull)
    return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

TWindowArguments Parse(const std::vector<std::string>& args, bool allowUnknown) {
  TWindowArguments result;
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
        value = args[++i];
      } else {
        value = arg.substr(7);
      }
      result.Options.Seed = ParseSeed(value);
      if (!result.Options.Seed)
        return fail("--seed: '" + value + "' is not allowed; expected " + std::string(SeedRange));
    } else if (!allowUnknown) {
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
         "\n"
         "The settings, chosen before a run: the rounds, the initial share of 1s\n"
         "(\"Initial Dist\"), the traits in use (\"DimSize\") and the neighbourhood\n"
         "(\"Neumann Distance\" ticked: 4 neighbours and mutation; else Moore's 8).\n"
         "\"Pmutation\" and the \"...\" box have no effect: a von Neumann run flips each\n"
         "trait in use with probability 0.005.\n"
         "\n"
         "The map shows trait 1 of every agent (magenta 1, blue 0) as the run updates\n"
         "them. The log shows, for the start and every round, the round, the opinion\n"
         "changes and the entropy of the agents' trait patterns, then the changes of\n"
         "three watched agents; \"Normal End of Job\" ends a whole run.\n"
         "\n"
         "Keys: Enter on \"Start\" starts a run; F8 or Pause pauses and resumes it; F10\n"
         "steps one round while paused; Esc stops it; Ctrl+E sets the seed; Ctrl+S saves\n"
         "the log; Ctrl+Shift+S saves the picture; Ctrl+C copies it; Ctrl+L clears the\n"
         "log; Ctrl+G opens the live chart; the Menu key or Shift+F10 opens the menu.\n"
         "\n"
         "The model, its rules, random draws and measures: model.md; from a first run to\n"
         "figures for a paper: tutorial.md. Both are in /usr/share/doc/artificial-society\n"
         "when installed from the package, in share/doc/artificial-society under any\n"
         "other installation's prefix, and in docs/ of the source.\n";
}

}  // namespace WindowOptions
