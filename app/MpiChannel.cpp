/*
 * Passes tagged byte strings between the ranks of a communicator without blocking: Send queues the
 * bytes with their MPI request, Receive polls for one message, and Flush, which Send also calls,
 * drops the sends that have completed.
 */
#include "MpiChannel.h"

#include <climits>
#include <stdexcept>

TMpiChannel::TMpiChannel(MPI_Comm comm) : comm_(comm) {
  MPI_Comm_rank(comm_, &rank_);
  MPI_Comm_size(comm_, &size_);
}

std::string TMpiChannel::HostName() {
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  MPI_Get_processor_name(name, &length);
  return std::string(name, static_cast<std::size_t>(length));
}

void TMpiChannel::Send(int rank, TMpiTag tag, std::string bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    throw std::length_error("a message of " + std::to_string(bytes.size()) +
                            " bytes is too large to send between ranks");
  }
  // MPI reads the bytes until the request completes, so both live in a heap object that stays put
  // while pending_ grows and shrinks.
  auto pending = std::make_unique<TPending>();
  pending->Bytes = std::move(bytes);
  MPI_Isend(pending->Bytes.data(), static_cast<int>(pending->Bytes.size()), MPI_BYTE, rank,
            static_cast<int>(tag), comm_, &pending->Request);
  pending_.push_back(std::move(pending));
  Flush();
}

std::optional<TMpiChannel::TMessage> TMpiChannel::Receive(int source) {
  int arrived = 0;
  MPI_Status status;
  MPI_Iprobe(source, MPI_ANY_TAG, comm_, &arrived, &status);
  if (arrived == 0) return {};
  int count = 0;
  MPI_Get_count(&status, MPI_BYTE, &count);
  TMessage message;
  message.Source = status.MPI_SOURCE;
  message.Tag = static_cast<TMpiTag>(status.MPI_TAG);
  message.Bytes.resize(static_cast<std::size_t>(count));
  // The probe gave the size; its source and tag, not the wildcards, select that same message here.
  MPI_Recv(message.Bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, comm_,
           MPI_STATUS_IGNORE);
  return message;
}

bool TMpiChannel::Flush() {
  std::erase_if(pending_, [](const std::unique_ptr<TPending>& pending) {
    int done = 0;
    MPI_Test(&pending->Request, &done, MPI_STATUS_IGNORE);
    return done != 0;
  });
  // True means that no send is still under way.
  return pending_.empty();
}
