// Owners of Win32 handles, so that no path forgets to close one.
#pragma once

#include <windows.h>

namespace platform {

// Owns a kernel handle (file, process, thread, event). Null and
// INVALID_HANDLE_VALUE both mean "none", since Win32 calls use either.
class unique_handle {
 public:
  unique_handle() = default;
  explicit unique_handle(HANDLE h) : h_(h) {}
  ~unique_handle() { reset(); }
  unique_handle(unique_handle&& o) noexcept : h_(o.release()) {}
  unique_handle& operator=(unique_handle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }
  // Gives the handle up without closing it.
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  // Closes the handle held, if any, and takes `h`.
  void reset(HANDLE h = nullptr) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// Owns a handle that is no kernel handle (a CNG object, a WinHTTP handle),
// which `Close` gives back. Null means "none".
template <typename H, void (*Close)(H)>
class unique_resource {
 public:
  unique_resource() = default;
  explicit unique_resource(H h) : h_(h) {}
  ~unique_resource() { reset(); }
  unique_resource(unique_resource&& o) noexcept : h_(o.release()) {}
  unique_resource& operator=(unique_resource&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  unique_resource(const unique_resource&) = delete;
  unique_resource& operator=(const unique_resource&) = delete;

  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // Gives the handle up without closing it.
  H release() {
    H h = h_;
    h_ = nullptr;
    return h;
  }
  // Closes the handle held, if any, and takes `h`.
  void reset(H h = nullptr) {
    if (h_ != nullptr) Close(h_);
    h_ = h;
  }

 private:
  H h_ = nullptr;
};

}  // namespace platform
