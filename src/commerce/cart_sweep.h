// The sweep of abandoned carts: deletes cart files untouched for longer than
// the sweep frequency. Each folder is swept at most once per 30 minutes and
// only one sweep runs at a time; files are deleted under the cart lock, so a
// cart being written is never deleted. Thread-safe.
#pragma once

#include <ctime>
#include <list>
#include <mutex>
#include <string>
#include <utility>

class CartSweeper {
 public:
  static constexpr long kMinSecondsBetweenSweeps = 1800;

  // The process-wide sweeper.
  static CartSweeper& Shared();

  // Sweeps `folder` when `minutes` is above 0, the folder was not swept in
  // the last kMinSecondsBetweenSweeps (`nowSeconds` on a monotonic clock) and
  // no other sweep runs. Returns the number of files deleted.
  int Sweep(const std::string& folder, long minutes, long nowSeconds);

 private:
  // Records the sweep of `folder` at `nowSeconds`; false when it is too soon.
  bool Due(const std::string& folder, long nowSeconds);
  static int DeleteOldCarts(const std::string& folder, std::time_t olderThan);

  std::mutex lock_;                                     // guards lastSweeps_ and busy_
  std::list<std::pair<std::string, long>> lastSweeps_;  // folder, seconds of its last sweep
  bool busy_ = false;                                   // a sweep is running
};
