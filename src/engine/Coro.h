#pragma once
// The one place that picks the coroutine header: the browser toolchain only ships the
// experimental one, so everything else goes through `coro::`.
#if __has_include(<coroutine>) && !defined(RS_EXPERIMENTAL_COROUTINES)
#include <coroutine>
namespace coro = std;
#else
#include <experimental/coroutine>
namespace coro = std::experimental;
#endif
