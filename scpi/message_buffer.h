// The bytes of the message being framed: a growable array that, unlike a string, never zeroes the room it
// makes, so that a socket receives a block's bytes straight into it at the cost of that one copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "scpi/huge_pages.h"

namespace scpi {

class MessageBuffer {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char back() const { return data_[size_ - 1]; }
    std::string_view View() const { return {data_.get(), size_}; }

    void Reserve(std::size_t capacity) {
        if (capacity <= capacity_) return;
        std::unique_ptr<char[]> grown(new char[capacity]);
        AdviseHugePages(grown.get(), capacity);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    void Append(const char* bytes, std::size_t count) { std::memcpy(Extend(count), bytes, count); }
    void PushBack(char c) { *Extend(1) = c; }
    // count more bytes at the end, left as they are for the caller to write.
    char* Extend(std::size_t count) {
        if (size_ + count > capacity_) Reserve(std::max(size_ + count, capacity_ * 2));
        char* room = data_.get() + size_;
        size_ += count;
        return room;
    }
    void Shrink(std::size_t size) { size_ = std::min(size, size_); }
    void Clear() { size_ = 0; }  // the memory stays for the next message
    void Release() {
        data_.reset();
        size_ = capacity_ = 0;
    }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace scpi
