#pragma once

#include <stdexcept>

// Bad input: the message names the setting and what it allows. Nothing has
// been written when it is thrown.
class TBadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
