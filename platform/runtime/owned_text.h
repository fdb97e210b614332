// An owner for the texts that the run time's commands return, so that no path
// forgets a free_block.
#pragma once

#include "platform/runtime/runtime.h"

namespace rt {

// Owns a text on the run time's heap (null for an empty one) and gives it
// back with free_block.
class OwnedText {
 public:
  OwnedText() = default;
  explicit OwnedText(char* text) : p_(text) {}
  ~OwnedText() { free_block(p_); }
  OwnedText(OwnedText&& o) noexcept : p_(o.release()) {}
  OwnedText& operator=(OwnedText&& o) noexcept {
    if (this != &o) {
      free_block(p_);
      p_ = o.release();
    }
    return *this;
  }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;

  // The text, or null when it is empty; it stays owned.
  const char* get() const { return p_; }
  // Gives the text up without freeing it.
  char* release() {
    char* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  char* p_ = nullptr;
};

}  // namespace rt
