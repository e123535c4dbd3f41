#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/Society.h"

// Small lattices drawn as text, one string per row (top row first), one
// character per column (leftmost first); blanks between cells are ignored.
//   '#'  trait 1 is 1        '.'  trait 1 is 0
//   '@'  the agent under test, holding 1
//   'o'  the agent under test, holding 0
namespace LatticeText {

inline std::vector<std::string> Cells(const std::vector<std::string>& rows) {
  std::vector<std::string> cells;
  for (const std::string& row : rows) {
    std::string line;
    for (const char c : row) {
      if (c != ' ') line += c;
    }
    cells.push_back(line);
  }
  return cells;
}

// Writes trait 1 of every agent from the picture, which must cover the
// whole lattice; returns the agent under test, or (0, 0) when none is marked.
inline std::pair<int, int> Paint(TSociety& society, const std::vector<std::string>& rows) {
  const std::vector<std::string> cells = Cells(rows);
  if (static_cast<int>(cells.size()) != society.Size()) {
    throw std::invalid_argument("picture has the wrong number of rows");
  }
  std::pair<int, int> target{0, 0};
  for (int y = 1; y <= society.Size(); ++y) {
    const std::string& line = cells[static_cast<std::size_t>(y - 1)];
    if (static_cast<int>(line.size()) != society.Size()) {
      throw std::invalid_argument("picture row " + std::to_string(y) + " has the wrong width");
    }
    for (int x = 1; x <= society.Size(); ++x) {
      const char c = line[static_cast<std::size_t>(x - 1)];
      if (c == '@' || c == 'o') target = {x, y};
      if (c != '#' && c != '.' && c != '@' && c != 'o') {
        throw std::invalid_argument(std::string("unknown cell '") + c + "'");
      }
      society.SetTrait(x, y, 1, (c == '#' || c == '@') ? 1 : 0);
    }
  }
  return target;
}

// Trait 1 of the whole lattice in the same notation, without blanks.
inline std::vector<std::string> Picture(const TSociety& society) {
  std::vector<std::string> rows;
  for (int y = 1; y <= society.Size(); ++y) {
    std::string line;
    for (int x = 1; x <= society.Size(); ++x) line += society.At(x, y).Trait(1) != 0 ? '#' : '.';
    rows.push_back(line);
  }
  return rows;
}

// The whole of a society as text: every trait and tally of every agent.
inline std::string Agents(const TSociety& society) {
  std::string text;
  for (int x = 1; x <= society.Size(); ++x) {
    for (int y = 1; y <= society.Size(); ++y) {
      const TAgent& agent = society.At(x, y);
      for (const std::uint8_t trait : agent.Traits) text += static_cast<char>('0' + trait);
      text += std::to_string(agent.Tally) + ' ';
    }
  }
  return text;
}

}  // namespace LatticeText
