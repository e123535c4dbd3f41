#pragma once

#include <unistd.h>

#include <array>
#include <cerrno>
#include <streambuf>

// A stream buffer over a file descriptor whose every write is checked: a
// failure sets the stream's badbit and keeps the system's error number, so
// the program can say why ("No space left on device").
class TFdOutBuf final : public std::streambuf {
 public:
  explicit TFdOutBuf(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  ~TFdOutBuf() override { Drain(); }

  // The error number of the first failed write, 0 while none failed.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const char* data = pbase();
    std::ptrdiff_t left = pptr() - pbase();
    while (left > 0 && error_ == 0) {
      const ssize_t count = ::write(fd_, data, static_cast<std::size_t>(left));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) error_ = errno;
      if (count > 0) {
        data += count;
        left -= count;
      }
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> buffer_{};
};
