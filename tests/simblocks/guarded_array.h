// An array against an inaccessible page: a read or write one element past
// its end (or before its start) faults at once, in every build, sanitizers
// or not.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace sftest {

// Which end of the array touches the inaccessible page. The other end may border on accessible
// slack, so testing both ends takes two arrays.
enum class GuardSide { after, before };

template <typename T>
class GuardedArray {
 public:
  // The values are copied with memcpy, so T must be trivially copyable.
  GuardedArray(const std::vector<T>& values, GuardSide side) : size_(values.size()) {
    std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t bytes = size_ * sizeof(T);
    // Rounded up to whole pages, because protection works by page; an empty array still gets one.
    std::size_t data_bytes = (bytes + page - 1) / page * page;
    if (data_bytes == 0) data_bytes = page;
    length_ = data_bytes + page;
    void* base = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<unsigned char*>(base);
    unsigned char* guard = side == GuardSide::after ? base_ + data_bytes : base_;
    if (::mprotect(guard, page, PROT_NONE) != 0) {
      ::munmap(base_, length_);
      throw std::runtime_error("mprotect failed");
    }
    // With 4096-byte pages, 20 bytes guarded after start at offset 4076 and end exactly at the
    // guard.
    unsigned char* start = side == GuardSide::after ? base_ + data_bytes - bytes : base_ + page;
    data_ = reinterpret_cast<T*>(start);
    if (bytes > 0) std::memcpy(data_, values.data(), bytes);
  }
  // Unmapping covers data and guard together; pointers from data() end here.
  ~GuardedArray() { ::munmap(base_, length_); }
  GuardedArray(const GuardedArray&) = delete;
  GuardedArray& operator=(const GuardedArray&) = delete;

  T* data() { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }

 private:
  std::size_t size_;
  std::size_t length_ = 0;
  unsigned char* base_ = nullptr;
  T* data_ = nullptr;
};

}  // namespace sftest
