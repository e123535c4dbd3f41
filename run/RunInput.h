#pragma once

// What a run asks of its surroundings while it goes: the neighbourhood,
// read anew at every agent update and after every round, since the window
// lets the user change it mid-run.
class TRunInput {
 public:
  virtual ~TRunInput() = default;

  virtual bool NeumannChecked() = 0;
  // Whether the answer stays the same for the whole run; the driver then
  // asks once, when the run starts.
  virtual bool Fixed() const { return false; }
};

// The neighbourhood of a run without a window: chosen once for the run.
class TFixedNeighbourhood final : public TRunInput {
 public:
  explicit TFixedNeighbourhood(bool neumann) : neumann_(neumann) {}
  bool NeumannChecked() override { return neumann_; }
  bool Fixed() const override { return true; }

 private:
  bool neumann_;
};
