/*
 * Computes the log lines a run should give for a seed and settings, as the expected value for
 * tests of the driver. All randomness comes from one generator, so the order and number of draws
 * are part of the result: traits first, then per round the shuffle and, if chosen, the mutation.
 * The Neumann callback steers both the updates and the mutation, and it must be asked at the same
 * points as in the run under test.
 */
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/model/ReplayLcg.h"

// A whole run written out plainly and apart from the model and the driver,
// to predict the run log line for line: fresh society, then per round a
// shuffled visiting order, the majority rule agent by agent, the two report
// lines and, when chosen, mutation; then the end line.
struct TReferenceRun {
  std::uint32_t Seed = 0;
  int Rounds = 10;
  double Share = 0.5;
  int DimSize = 2;
  int Side = 50;
  // Asked once before every update and once after every round's report.
  std::function<bool()> Neumann = [] { return false; };

  // Starts a new generator from Seed on each call, but a callback that keeps a counter goes on
  // counting. Side must be at least 3, because the tally line reads agent (3,2).
  std::vector<std::string> Log() const {
    const int n = Side;
    const int agents = n * n;
    // traits[x][y][k] with 1-based x, y, k, as in the description of the model.
    std::vector<std::vector<std::array<int, 11>>> traits(
        n + 1, std::vector<std::array<int, 11>>(n + 1, std::array<int, 11>{}));
    std::vector<std::vector<int>> tally(n + 1, std::vector<int>(n + 1, 0));
    TReplayLcg random{Seed};

    for (int x = 1; x <= n; ++x) {
      for (int y = 1; y <= n; ++y) {
        // Ten traits are drawn whatever DimSize is, which makes 25,000 draws at side 50.
        for (int k = 1; k <= 10; ++k) traits[x][y][k] = random.Real() < Share ? 1 : 0;
      }
    }

    auto entropy = [&] {
      std::vector<int> counts(1024, 0);
      for (int x = 1; x <= n; ++x) {
        for (int y = 1; y <= n; ++y) {
          int index = 0;
          for (int k = 1; k <= DimSize; ++k) {
            // Trait 1 is the highest bit: with DimSize 2, traits 1 and 0 give index 2. Ten traits
            // fill the 1024 counters.
            if (traits[x][y][k] != 0) index += 1 << (DimSize - k);
          }
          ++counts[static_cast<std::size_t>(index)];
        }
      }
      double h = 0.0;
      for (const int c : counts) {
        // Patterns that do not occur are skipped, since 0 * log(0) would turn the sum into NaN.
        if (c > 0) {
          const double p = static_cast<double>(c) / agents;
          h = h - p * std::log(p);
        }
      }
      return h;
    };
    auto fixed4 = [](double value) {
      char text[64];
      std::snprintf(text, sizeof text, "%.4f", value);
      return std::string(text);
    };
    // The edges wrap round: left of column 1 is column n.
    auto left = [n](int c) { return c == 1 ? n : c - 1; };
    auto right = [n](int c) { return c == n ? 1 : c + 1; };

    std::vector<std::string> log;
    log.push_back("0 : " + fixed4(entropy()));
    std::vector<int> order(static_cast<std::size_t>(agents) + 1);
    for (int round = 1; round <= Rounds; ++round) {
      for (int i = 1; i <= agents; ++i) order[static_cast<std::size_t>(i)] = i;
      // Two draws per exchange, so 50,000 per round at side 50. Drawing the same slot twice
      // changes nothing but still uses both draws.
      for (int exchange = 0; exchange < 10 * agents; ++exchange) {
        const int a = random.Int(agents) + 1;
        const int b = random.Int(agents) + 1;
        std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
      }
      int roundTally = 0;
      for (auto& column : tally) column.assign(static_cast<std::size_t>(n) + 1, 0);

      for (int step = 1; step <= agents; ++step) {
        const int v = order[static_cast<std::size_t>(step)];
        // Agents are numbered along x first: with n = 50, v = 50 is (50,1) and v = 51 is (1,2).
        const int x = v % n == 0 ? n : v % n;
        const int y = (v - 1) / n + 1;
        const int xl = left(x), xr = right(x), yu = left(y), yd = right(y);
        // The agent votes too, so there are five or nine votes and no ties; 3 or 5 make a
        // majority.
        int count = traits[x][y][1] + traits[x][yu][1] + traits[x][yd][1] + traits[xl][y][1] +
                    traits[xr][y][1];
        int needed = 3;
        if (!Neumann()) {
          count += traits[xl][yu][1] + traits[xr][yu][1] + traits[xl][yd][1] + traits[xr][yd][1];
          needed = 5;
        }
        const int updated = count >= needed ? 1 : 0;
        if (updated != traits[x][y][1]) {
          ++roundTally;
          ++tally[x][y];
        }
        // Written in place, so agents visited later in the round already see the new value.
        traits[x][y][1] = updated;
      }

      log.push_back(std::to_string(round) + " : " + std::to_string(roundTally) + "  " +
                    fixed4(entropy()));
      log.push_back(std::to_string(tally[1][1]) + "  " + std::to_string(tally[2][2]) + " " +
                    std::to_string(tally[3][2]) + " ");
      // Comes after both lines are logged, so a mutation shows first in the next round's figures.
      if (Neumann()) {
        for (int x = 1; x <= n; ++x) {
          for (int y = 1; y <= n; ++y) {
            for (int k = 1; k <= DimSize; ++k) {
              if (random.Real() < 0.005) traits[x][y][k] ^= 1;
            }
          }
        }
      }
    }
    log.push_back("Normal End of Job");
    return log;
  }
};
