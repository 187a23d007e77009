#pragma once
// Timed routines: C++20 coroutines owned by a behaviour and resumed by the scene between
// frames. `co_await Wait(s)` resumes once s seconds of *game* time have passed;
// `co_await NextFrame()` resumes on the next tick.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "engine/Coro.h"

// Handing control straight from one routine to the next (symmetric transfer) is a tail call,
// which the browser toolchain's WebAssembly cannot make; there the hand-over is a nested
// resume instead, one frame of native stack per step that finishes without waiting.
#if defined(__EMSCRIPTEN__) && !defined(RS_NESTED_RESUME)
#define RS_NESTED_RESUME 1
#endif

namespace eng {

#ifdef RS_NESTED_RESUME
using RoutineNext = void;
// Kept out of line: a resume the optimiser can see at the end of a coroutine becomes a tail
// call again.
[[gnu::noinline]] inline void ResumeNested(coro::coroutine_handle<> h) {
  h.resume();
}
#else
using RoutineNext = coro::coroutine_handle<>;
#endif

class Behaviour;
struct RoutineSlot;

class Routine {
 public:
  struct promise_type;
  using Handle = coro::coroutine_handle<promise_type>;
  // A finished step hands control back to the routine that awaited it.
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    RoutineNext await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };
  struct promise_type {
    RoutineSlot* slot = nullptr;
    coro::coroutine_handle<> continuation = nullptr;
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
    // Frames come from a size-bucketed free list so that starting routines during play
    // does not touch the heap once the game has warmed up.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
  };

  // `co_await Step()` runs another routine as part of this one (its waits are this routine's
  // waits, and stopping this routine stops it too).
  struct StepAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    RoutineNext await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}
  };
  StepAwaiter operator co_await() & noexcept { return {handle_}; }
  StepAwaiter operator co_await() && noexcept { return {handle_}; }

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = o.handle_;
      o.handle_ = nullptr;
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }
  explicit operator bool() const { return static_cast<bool>(handle_); }

 private:
  Handle handle_ = nullptr;
};

struct RoutineSlot {
  Routine::Handle handle = nullptr;   // the routine that was started
  Routine::Handle current = nullptr;  // the innermost step it is running
  Behaviour* owner = nullptr;
  int nameId = -1;           // interned name, -1 when started directly
  uint64_t startedTick = 0;  // tick in which the current wait began
  double waitStart = 0;      // game time at which the current wait began
  double waitSeconds = 0;    // < 0: next frame
  bool dead = false;
  bool running = false;
};

struct Wait {
  double seconds;
  explicit Wait(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

inline RoutineNext Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  if (p.continuation) {
    if (p.slot) p.slot->current = Handle::from_address(p.continuation.address());
#ifdef RS_NESTED_RESUME
    // The parent may destroy this finished frame: nothing of it is touched after the resume.
    ResumeNested(p.continuation);
    return;
#else
    return p.continuation;
#endif
  }
#ifndef RS_NESTED_RESUME
  return coro::noop_coroutine();
#endif
}

inline RoutineNext Routine::StepAwaiter::await_suspend(Handle parent) noexcept {
  promise_type& c = child.promise();
  c.slot = parent.promise().slot;
  c.continuation = parent;
  if (c.slot) c.slot->current = child;
#ifdef RS_NESTED_RESUME
  // This awaiter lives in the parent's frame, which may be gone once the child hands back.
  ResumeNested(child);
#else
  return child;
#endif
}

}  // namespace eng
