#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "experiment/Sweep.h"

// The messages between the processes of society-run-mpi. Rank 0 runs the
// command and hands out runs; every other rank makes runs for it:
//
//   rank 0                          worker rank
//   Start(base seed, runs)  ->
//                           <-      Ready(jobs, notice) or Ready(refusal)
//   Work(positions, more?)  ->      (Ready asks for one run per thread)
//                           <-      Result(position, rows, reports)
//                           <-      Want(count): threads that became free
//                           <-      Failed(kind, texts), Stopped(signal)
//                           <-      Alive: nothing else sent for a second
//   Stop                    ->      abandon the runs under way
//                           <-      Done: nothing under way, all sent
//   End                     ->      the command is over
//                           <-      Bye: nothing more will come
//
// A rank that gets End without Start (a single run, bad input, --help) only
// answers Bye. Messages are raw bytes in the machine's own layout: every rank
// of a job runs the same program on the same kind of processor.
enum class TMpiTag : int {
  Start = 1,
  Ready,
  Work,
  Result,
  Want,
  Failed,
  Stopped,
  Alive,
  Stop,
  Done,
  End,
  Bye,
};

// Kinds of failure a worker reports, so that rank 0 fails as society-run
// would have.
enum class TMpiFailure : std::uint8_t { Output = 1, Memory, Other };

class TMessageWriter {
 public:
  template <typename T>
  void Put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutText(std::string_view text) {
    Put<std::uint64_t>(text.size());
    bytes_.append(text);
  }
  void PutResult(const TRunResult& result) {
    PutText(result.Rows);
    Put<std::uint64_t>(result.Reports.size());
    // whole, so that every figure a report comes to hold goes along
    for (const TRoundReport& report : result.Reports) Put(report);
    Put<std::uint64_t>(result.Log.size());
    for (const std::string& line : result.Log) PutText(line);
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads what a TMessageWriter wrote; throws std::runtime_error when the
// message is shorter than what is read from it.
class TMessageReader {
 public:
  explicit TMessageReader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  T Get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, Take(sizeof value).data(), sizeof value);
    return value;
  }
  std::string GetText() { return std::string(Take(Get<std::uint64_t>())); }
  // The result's rows, reports and log; its Config is the reader's to set.
  TRunResult GetResult() {
    TRunResult result;
    result.Rows = GetText();
    const auto reports = Get<std::uint64_t>();
    for (std::uint64_t i = 0; i < reports; ++i) result.Reports.push_back(Get<TRoundReport>());
    const auto lines = Get<std::uint64_t>();
    for (std::uint64_t i = 0; i < lines; ++i) result.Log.push_back(GetText());
    return result;
  }

 private:
  std::string_view Take(std::uint64_t count) {
    if (count > bytes_.size() - at_)
      throw std::runtime_error("a message between ranks is cut short");
    const std::string_view piece = bytes_.substr(at_, count);
    at_ += count;
    return piece;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};
