#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

/// Bytes gathered to be sent in one write: appended in place, and moved to
/// a larger block (at least twice the size) only when the room runs out.
/// Output is appended to several times for every line, and each append here
/// is a check and a copy, with none of a string's other steps.
class ByteBuffer {
 public:
  /// Makes room for n bytes in all.
  void reserve(size_t n) {
    if (n > capacity_) grow(n);
  }

  ByteBuffer& operator+=(std::string_view bytes) {
    if (bytes.empty()) return *this;
    if (bytes.size() > capacity_ - size_) grow(size_ + bytes.size());
    std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    return *this;
  }

  ByteBuffer& operator+=(char byte) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = byte;
    return *this;
  }

  operator std::string_view() const { return std::string_view(data_.get(), size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

 private:
  void grow(size_t atLeast) {
    const size_t capacity = std::max(atLeast, 2 * capacity_);
    // Left unset: only the bytes appended are ever read.
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
