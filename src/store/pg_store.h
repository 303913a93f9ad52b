// The PostgreSQL backend: several engine hosts share one site's state.
//
// Files are rows of one table, created when missing:
//   vantix_state_files(path text primary key, bytes bytea, version bigint,
//                      modified timestamptz)
// Versions come from one sequence (vantix_state_version), so a version is
// never given twice, not even to a file deleted and made again. Every change
// is one statement (one transaction) that also announces itself with
// NOTIFY vantix_state, payload "<version> <path>" (a removed file announces
// a fresh version number too).
//
// A listener thread per store LISTENs on the channel and records the newest
// announced version of each path; a cached copy is current while nothing
// newer was announced. While the listener's connection is down, and for
// every copy read before it came back, nothing is current: copies are read
// again from the store (or fail by name while it is unreachable).
//
// Locks are advisory locks (pg_advisory_lock on a 64-bit hash of the name)
// held on one connection per thread, pinned while the thread holds any: the
// server's deadlock detector then sees one session per waiting thread and
// refuses a circle across hosts (reported as kDeadlock), and a host that dies
// releases its locks with its connections. Queries use a small pool of
// connections; a connection found broken is dropped with the idle ones.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/state_store.h"

struct pg_conn;

class PgStore : public StateStore {
 public:
  // Connects, creates the table and sequence when missing and starts the
  // listener. Null with `error` when the server cannot be used.
  static std::unique_ptr<PgStore> Open(const std::string& conninfo, std::string* error);
  ~PgStore() override;

  const char* Kind() const override { return "postgresql"; }
  bool Shared() const override { return true; }
  StoreResult Read(const std::string& path, StoredFile* file) override;
  StoreResult Replace(const std::string& path, std::string_view bytes, uint64_t expected,
                      uint64_t* version) override;
  StoreResult Append(const std::string& path, std::string_view bytes, std::string_view endFirst,
                     uint64_t* version) override;
  StoreResult Rename(const std::string& from, const std::string& to) override;
  StoreResult Remove(const std::string& path) override;
  StoreResult List(const std::string& folder, std::vector<std::string>* names) override;
  StoreResult ListAll(const std::string& folder, std::vector<std::string>* paths) override;
  StoreResult Versions(const std::vector<std::string>& paths,
                       std::vector<uint64_t>* versions) override;

  uint64_t Stamp() const override;
  bool IsCurrent(const std::string& path, uint64_t version, uint64_t stamp) const override;

  // The listener holds a live connection (for tests and the status page).
  bool ListenerConnected() const { return listening_.load(); }
  // Connections currently open in the pool (idle ones).
  int IdleConnections();

  // Most connections kept idle in the pool.
  static constexpr int kMaxIdle = 8;

 protected:
  StoreResult LockShared(const std::vector<std::string>& names) override;
  void UnlockShared(const std::vector<std::string>& names) override;

 private:
  class Query;
  explicit PgStore(std::string conninfo);

  pg_conn* Connect(StoreResult* why, std::string* error = nullptr);
  pg_conn* Acquire(StoreResult* why);
  // Gives a connection back; a broken one is closed with every idle one.
  void Release(pg_conn* conn);
  void Listen();
  void Announce(const std::string& payload);

  std::string conninfo_;
  std::mutex poolLock_;              // guards idle_
  std::vector<pg_conn*> idle_;       // open connections not in use

  // Change feed state (see IsCurrent).
  mutable std::mutex seenLock_;                  // guards seen_
  std::map<std::string, uint64_t> seen_;        // newest announced version per path
  std::atomic<uint64_t> stamp_{1};               // counts announcements and reconnections
  std::atomic<uint64_t> resetStamp_{UINT64_MAX}; // stamp when the listener last (re)connected
  std::atomic<bool> listening_{false};
  std::atomic<bool> stop_{false};
  std::thread listener_;
};
