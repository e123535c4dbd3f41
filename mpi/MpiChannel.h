#pragma once

#include <mpi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mpi/MpiMessage.h"

// Messages between the ranks of an MPI job, sent and received without
// waiting: a process that computes on every core must not spend one in a
// blocking call that polls. All calls come from the thread that started MPI.
class TMpiChannel {
 public:
  struct TMessage {
    int Source = 0;
    TMpiTag Tag = TMpiTag::Start;
    std::string Bytes;
  };

  explicit TMpiChannel(MPI_Comm comm = MPI_COMM_WORLD);
  TMpiChannel(const TMpiChannel&) = delete;
  TMpiChannel& operator=(const TMpiChannel&) = delete;

  // The name of the machine this process runs on.
  static std::string HostName();
  int Rank() const { return rank_; }
  int Size() const { return size_; }
  // Starts sending; the bytes are kept until they have gone. Throws
  // std::length_error for a message over 2 GB.
  void Send(int rank, TMpiTag tag, std::string bytes = {});
  // A message that has come whole from source (from any rank by default),
  // in the order each sender sent them; nothing when none has. A message
  // that is still coming never holds back those of other senders: a rank
  // stopped halfway through a send must not stall the others.
  std::optional<TMessage> Receive(int source = MPI_ANY_SOURCE);
  // Moves the sends under way on; returns whether all have gone.
  bool Flush();

 private:
  struct TPending {
    int Source = 0;
    TMpiTag Tag = TMpiTag::Start;
    std::string Bytes;
    MPI_Request Request = MPI_REQUEST_NULL;
  };
  MPI_Comm comm_;
  int rank_ = 0;
  int size_ = 1;
  std::vector<std::unique_ptr<TPending>> pending_;   // sends, until they have gone
  std::vector<std::unique_ptr<TPending>> arriving_;  // receives, in the order they began
};
