#pragma once

#include <string>
#include <vector>

// What the window's user should know, in one place for the help window
// (F1) and for artificial-society --help, from which the man page is made.
namespace WindowHelp {

struct TKey {
  std::string Keys;  // "F8 or Pause"
  std::string Does;  // "pauses a run, and resumes it"
};

// Paragraphs on the settings, the map and the log, in plain text.
std::vector<std::string> About();
// Every key of the window, in the order of a run's life.
std::vector<TKey> Keys();
// Where the documents are, in plain text.
std::string Documents();

// The whole help as plain text with lines of at most width characters.
std::string PlainText(int width = 79);
// The whole help as a small HTML page.
std::string Html();

}  // namespace WindowHelp
