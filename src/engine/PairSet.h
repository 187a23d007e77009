#pragma once
#include <cstdint>
#include <vector>

namespace eng {

// The contact pairs of one tick, as keys (never 0), to be asked of on the next: is this pair
// one that overlapped then? An open-addressed table a quarter to half full, cleared and
// refilled each tick: with a few thousand pairs, sorting them and searching the sorted list
// cost more than the rest of the contact bookkeeping, every step a branch guessed wrong half the
// time. Its storage only grows, so a warm tick allocates nothing.
class PairSet {
 public:
  // Empties the set and makes room for `count` keys.
  void Reset(size_t count) {
    size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    if (slots < slots_.size()) slots = slots_.size();  // never shrinks: no allocation once warm
    slots_.assign(slots, 0);
    mask_ = slots - 1;
  }
  void Insert(uint64_t key) {
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      if (slots_[i] == key) return;
      if (slots_[i] == 0) {
        slots_[i] = key;
        return;
      }
    }
  }
  bool Contains(uint64_t key) const {
    if (slots_.empty()) return false;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      if (slots_[i] == key) return true;
      if (slots_[i] == 0) return false;
    }
  }

 private:
  // Keys are two serials side by side, which count up: a multiplicative hash spreads them.
  size_t Home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_; }
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
};

}  // namespace eng
