/*
 * Keeps state files as rows of one PostgreSQL table; each change draws a new version from a
 * sequence and announces "version path" on a notification channel in the same statement.
 * Statements run on connections from an idle pool, and reads may retry once on a lost connection.
 * Shared locks are session advisory locks on a connection pinned per thread and store, counted for
 * nesting. A listener thread records the highest announced version per path and bumps a stamp,
 * which IsCurrent uses to judge whether an earlier copy may still be used.
 */
#include "store/pg_store.h"

#include <endian.h>
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Runs at each Open; the transaction-scoped advisory lock keeps several processes from creating
// the table and sequence at once, and is released at COMMIT.
constexpr const char* kCreateSchema =
    "SET client_min_messages = warning;"
    "BEGIN;"
    "SELECT pg_advisory_xact_lock(7236271950613410061);"
    "CREATE TABLE IF NOT EXISTS vantix_state_files ("
    " path text PRIMARY KEY, bytes bytea NOT NULL, version bigint NOT NULL,"
    " modified timestamptz NOT NULL DEFAULT now());"
    "CREATE SEQUENCE IF NOT EXISTS vantix_state_version;"
    "COMMIT;";

// Every change statement ends in this: the new version, announced.
#define VX_ANNOUNCE \
  " SELECT version, pg_notify('vantix_state', version::text || ' ' || path) FROM w"

constexpr const char* kRead =
    "SELECT bytes, version FROM vantix_state_files WHERE path = $1";
constexpr const char* kReplaceAny =
    "WITH w AS (INSERT INTO vantix_state_files AS f (path, bytes, version, modified)"
    " VALUES ($1, $2, nextval('vantix_state_version'), now()) ON CONFLICT (path) DO UPDATE"
    " SET bytes = EXCLUDED.bytes, version = EXCLUDED.version, modified = now()"
    " RETURNING path, version)" VX_ANNOUNCE;
// When the path exists, DO NOTHING returns no row, which Replace reports as kVersionChanged.
constexpr const char* kCreate =
    "WITH w AS (INSERT INTO vantix_state_files (path, bytes, version, modified)"
    " VALUES ($1, $2, nextval('vantix_state_version'), now()) ON CONFLICT (path) DO NOTHING"
    " RETURNING path, version)" VX_ANNOUNCE;
// Matches only when the stored version equals $3; a changed or missing file returns no row.
constexpr const char* kReplaceIf =
    "WITH w AS (UPDATE vantix_state_files SET bytes = $2,"
    " version = nextval('vantix_state_version'), modified = now()"
    " WHERE path = $1 AND version = $3::bigint RETURNING path, version)" VX_ANNOUNCE;
// $3 goes between old and new bytes only when the old bytes are non-empty and end in neither 10
// nor 13, decided on the row as this one statement writes it.
constexpr const char* kAppend =
    "WITH w AS (INSERT INTO vantix_state_files AS f (path, bytes, version, modified)"
    " VALUES ($1, $2, nextval('vantix_state_version'), now()) ON CONFLICT (path) DO UPDATE"
    " SET bytes = f.bytes || CASE WHEN length(f.bytes) > 0 AND"
    " get_byte(f.bytes, length(f.bytes) - 1) NOT IN (10, 13) THEN $3::bytea ELSE ''::bytea END"
    " || EXCLUDED.bytes, version = EXCLUDED.version, modified = now()"
    " RETURNING path, version)" VX_ANNOUNCE;
// Moves only when the target is absent and gives the new row a fresh version; both paths are
// announced with it so watchers of either see a change. No row means the source was missing or the
// target exists.
constexpr const char* kRename =
    "WITH d AS (DELETE FROM vantix_state_files WHERE path = $1 AND NOT EXISTS"
    " (SELECT 1 FROM vantix_state_files WHERE path = $2) RETURNING bytes),"
    " w AS (INSERT INTO vantix_state_files (path, bytes, version, modified)"
    " SELECT $2, bytes, nextval('vantix_state_version'), now() FROM d RETURNING path, version)"
    " SELECT version, pg_notify('vantix_state', version::text || ' ' || path),"
    " pg_notify('vantix_state', version::text || ' ' || $1::text) FROM w";
// A removed row has no version left, so a fresh sequence value is announced for its path.
constexpr const char* kRemove =
    "WITH d AS (DELETE FROM vantix_state_files WHERE path = $1 RETURNING path)"
    " SELECT pg_notify('vantix_state', nextval('vantix_state_version')::text || ' ' || path)"
    " FROM d";
// Direct children only: with prefix "a/", "a/x" gives "x" and "a/b/y" is left out.
constexpr const char* kList =
    "SELECT substr(path, length($1) + 1) FROM vantix_state_files"
    " WHERE starts_with(path, $1) AND strpos(substr(path, length($1) + 1), '/') = 0";
constexpr const char* kListAll =
    "SELECT path FROM vantix_state_files WHERE starts_with(path, $1)";
// The LEFT JOIN gives each requested path a row, 0 when it is absent.
constexpr const char* kVersions =
    "SELECT p.path, coalesce(f.version, 0) FROM unnest($1::text[]) AS p(path)"
    " LEFT JOIN vantix_state_files f USING (path)";
// Session-level, so the lock stays with the connection until unlocked or closed; a wait is bounded
// by the lock_timeout set in Connect.
constexpr const char* kLock = "SELECT pg_advisory_lock($1::bigint)";
constexpr const char* kUnlock = "SELECT pg_advisory_unlock($1::bigint)";

// One statement parameter: text, or binary bytes.
struct Param {
  std::string_view data;
  bool binary = false;
};

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Runs one statement; results come back as binary (resultFormat 1).
StoreResult Run(PGconn* conn, const char* sql, const std::vector<Param>& params, Result* out) {
  // Reserved so emplace_back never reallocates and moves strings whose c_str pointers are already
  // in values.
  std::vector<std::string> texts;  // NUL-terminated copies of the text parameters
  texts.reserve(params.size());
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const Param& p : params) {
    if (p.binary) {
      // A null value pointer means SQL NULL to PQexecParams, so empty bytes without a data pointer
      // are sent as "".
      values.push_back(p.data.data() ? p.data.data() : "");
    } else {
      texts.emplace_back(p.data);
      values.push_back(texts.back().c_str());
    }
    lengths.push_back(static_cast<int>(p.data.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  // Parameter types are left to the server; the final 1 asks for binary results, which Int8At and
  // TextAt expect.
  Result result(PQexecParams(conn, sql, static_cast<int>(params.size()), nullptr, values.data(),
                             lengths.data(), formats.data(), 1));
  ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
    if (out) *out = std::move(result);
    return StoreResult::kOk;
  }
  // A dead connection wins over any SQLSTATE, so Query::Run can retry reads.
  if (PQstatus(conn) != CONNECTION_OK) return StoreResult::kConnectionLost;
  const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
  std::string code = state ? state : "";
  // 40P01 is a detected deadlock and 55P03 a lock not available, as lock_timeout raises; 23505 is
  // a unique violation; classes 08 and 57 are connection and operator-intervention errors.
  if (code == "40P01" || code == "55P03") return StoreResult::kDeadlock;
  if (code == "23505") return StoreResult::kExists;
  if (code.compare(0, 2, "08") == 0 || code.compare(0, 2, "57") == 0) {
    return StoreResult::kConnectionLost;
  }
  return StoreResult::kFailed;
}

uint64_t Int8At(const PGresult* result, int row, int column) {
  // A binary int8 is 8 big-endian bytes; any other length, such as a NULL's, reads as 0.
  if (PQgetlength(result, row, column) != 8) return 0;
  uint64_t value;
  std::memcpy(&value, PQgetvalue(result, row, column), 8);
  return be64toh(value);
}

std::string TextAt(const PGresult* result, int row, int column) {
  return std::string(PQgetvalue(result, row, column),
                     static_cast<std::size_t>(PQgetlength(result, row, column)));
}

std::string VersionText(uint64_t version) { return std::to_string(static_cast<int64_t>(version)); }

// The advisory lock key of a name: FNV-1a, 64 bits, read as signed.
std::string LockKey(const std::string& name) {
  // Two names with the same hash share one lock, which only serializes them.
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return std::to_string(static_cast<int64_t>(hash));
}

std::string FolderPrefix(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// A text[] literal of `items`.
std::string ArrayLiteral(const std::vector<std::string>& items) {
  std::string text = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) text += ',';
    text += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text + "}";
}

// The connection a thread holds its locks on, per store.
struct Pinned {
  PGconn* conn = nullptr;
  int depth = 0;  // LockShared calls not yet undone
};
// Advisory locks belong to a session, so each thread keeps its locks on one connection per store
// until its last UnlockShared.
thread_local std::map<const PgStore*, Pinned> tPinned;

}  // namespace

PgStore::PgStore(std::string conninfo) : conninfo_(std::move(conninfo)) {}

std::unique_ptr<PgStore> PgStore::Open(const std::string& conninfo, std::string* error) {
  std::unique_ptr<PgStore> store(new PgStore(conninfo));
  StoreResult why;
  PGconn* conn = store->Connect(&why, error);
  if (!conn) return nullptr;
  Result result(PQexec(conn, kCreateSchema));
  if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    if (error) *error = std::string("state store: ") + PQerrorMessage(conn);
    PQfinish(conn);
    return nullptr;
  }
  store->Release(conn);
  store->listener_ = std::thread([s = store.get()] { s->Listen(); });
  // Cached copies are only kept once the change feed runs; give it a moment.
  for (int i = 0; i < 100 && !store->listening_.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return store;
}

PgStore::~PgStore() {
  // The listener's loops test stop_, so it must be set before the join.
  stop_.store(true);
  if (listener_.joinable()) listener_.join();
  std::lock_guard<std::mutex> hold(poolLock_);
  for (PGconn* conn : idle_) PQfinish(conn);
  idle_.clear();
}

PGconn* PgStore::Connect(StoreResult* why, std::string* error) {
  // A page waits on the store only so long: a server that cannot be reached,
  // or stops answering, fails the call instead of holding the request. The
  // connection string comes last, so its own settings win.
  static const char* const kKeys[] = {"connect_timeout", "tcp_user_timeout", "keepalives_idle",
                                      "keepalives_interval", "keepalives_count",
                                      "application_name", "dbname", nullptr};
  const char* values[] = {"5", "15000", "10", "2", "3", "vantix", conninfo_.c_str(), nullptr};
  // The final 1 makes libpq parse the dbname value as a full connection string; with these
  // keepalive values a silent peer is noticed after about 10 + 3 × 2 = 16 seconds.
  PGconn* conn = PQconnectdbParams(kKeys, values, 1);
  if (conn && PQstatus(conn) == CONNECTION_OK) {
    // A lock wait that outlasts this is refused rather than left to hang on
    // a host that holds it and no longer answers.
    Result set(PQexec(conn, "SET lock_timeout = '60s'"));
    return conn;
  }
  if (error) *error = std::string("state store unavailable: ") + (conn ? PQerrorMessage(conn) : "");
  if (conn) PQfinish(conn);
  *why = StoreResult::kUnavailable;
  return nullptr;
}

PGconn* PgStore::Acquire(StoreResult* why) {
  {
    std::lock_guard<std::mutex> hold(poolLock_);
    while (!idle_.empty()) {
      PGconn* conn = idle_.back();
      idle_.pop_back();
      // An idle connection the server has closed shows it here, without a
      // round trip; a query on it would fail for nothing.
      if (PQconsumeInput(conn) && PQstatus(conn) == CONNECTION_OK) return conn;
      PQfinish(conn);
    }
  }
  // kMaxIdle caps only idle connections; a new one is made whenever the pool is empty.
  return Connect(why);
}

void PgStore::Release(PGconn* conn) {
  if (!conn) return;
  std::vector<PGconn*> closing;
  {
    std::lock_guard<std::mutex> hold(poolLock_);
    // A broken connection, or one left inside a transaction, is never reused.
    if (PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) {
      // The server went away: the idle ones are most likely gone as well.
      closing.swap(idle_);
      closing.push_back(conn);
    } else if (static_cast<int>(idle_.size()) < kMaxIdle) {
      idle_.push_back(conn);
    } else {
      closing.push_back(conn);
    }
  }
  // Closed after poolLock_ is released, so PQfinish holds up no other thread.
  for (PGconn* c : closing) PQfinish(c);
}

int PgStore::IdleConnections() {
  std::lock_guard<std::mutex> hold(poolLock_);
  return static_cast<int>(idle_.size());
}

// One statement on a pooled connection. Reads may be tried again once on a
// fresh connection when the pooled one turns out broken; changes never are,
// since the lost one may have been made.
class PgStore::Query {
 public:
  static StoreResult Run(PgStore& store, const char* sql, const std::vector<Param>& params,
                         Result* out, bool idempotent) {
    for (int attempt = 0;; ++attempt) {
      StoreResult why = StoreResult::kUnavailable;
      PGconn* conn = store.Acquire(&why);
      if (!conn) return why;
      StoreResult rc = ::Run(conn, sql, params, out);
      store.Release(conn);
      // A read that loses its connection on attempt 0 runs once more, and the second result is
      // returned whatever it is.
      if (rc != StoreResult::kConnectionLost || !idempotent || attempt > 0) return rc;
    }
  }
};

StoreResult PgStore::Read(const std::string& path, StoredFile* file) {
  file->bytes.clear();
  file->version = 0;
  Result result;
  StoreResult rc = Query::Run(*this, kRead, {{path}}, &result, true);
  if (rc != StoreResult::kOk) return rc;
  if (PQntuples(result.get()) == 0) return StoreResult::kNotFound;
  file->bytes = TextAt(result.get(), 0, 0);
  file->version = Int8At(result.get(), 0, 1);
  return StoreResult::kOk;
}

namespace {

// No row means the statement matched nothing; `none` is what that means to the caller.
StoreResult NewVersion(StoreResult rc, const Result& result, uint64_t* version,
                       StoreResult none) {
  if (rc != StoreResult::kOk) return rc;
  if (PQntuples(result.get()) == 0) return none;
  if (version) *version = Int8At(result.get(), 0, 0);
  return StoreResult::kOk;
}

}  // namespace

StoreResult PgStore::Replace(const std::string& path, std::string_view bytes, uint64_t expected,
                             uint64_t* version) {
  Result result;
  StoreResult rc;
  Param data{bytes, true};
  // kAnyVersion overwrites, 0 creates only when absent, any other value replaces only that
  // version; expected 17 with 18 stored returns no row and kVersionChanged.
  if (expected == kAnyVersion) {
    rc = Query::Run(*this, kReplaceAny, {{path}, data}, &result, false);
  } else if (expected == 0) {
    rc = Query::Run(*this, kCreate, {{path}, data}, &result, false);
  } else {
    std::string wanted = VersionText(expected);
    rc = Query::Run(*this, kReplaceIf, {{path}, data, {wanted}}, &result, false);
  }
  return NewVersion(rc, result, version, StoreResult::kVersionChanged);
}

StoreResult PgStore::Append(const std::string& path, std::string_view bytes,
                            std::string_view endFirst, uint64_t* version) {
  Result result;
  StoreResult rc = Query::Run(*this, kAppend, {{path}, {bytes, true}, {endFirst, true}}, &result,
                              false);
  return NewVersion(rc, result, version, StoreResult::kFailed);
}

StoreResult PgStore::Rename(const std::string& from, const std::string& to) {
  Result result;
  StoreResult rc = Query::Run(*this, kRename, {{from}, {to}}, &result, false);
  if (rc != StoreResult::kOk) return rc;
  if (PQntuples(result.get()) > 0) return StoreResult::kOk;
  // Nothing moved: tell which way it failed.
  std::vector<uint64_t> versions;
  // Checked in a second query, so it reflects that later moment: a present target gives kExists,
  // otherwise the source was missing.
  if (Versions({to}, &versions) == StoreResult::kOk && versions[0] != 0) return StoreResult::kExists;
  return StoreResult::kNotFound;
}

StoreResult PgStore::Remove(const std::string& path) {
  Result result;
  StoreResult rc = Query::Run(*this, kRemove, {{path}}, &result, false);
  if (rc != StoreResult::kOk) return rc;
  return PQntuples(result.get()) > 0 ? StoreResult::kOk : StoreResult::kNotFound;
}

namespace {

StoreResult Names(StoreResult rc, const Result& result, std::vector<std::string>* names) {
  if (rc != StoreResult::kOk) return rc;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    names->push_back(TextAt(result.get(), row, 0));
  }
  std::sort(names->begin(), names->end());
  return StoreResult::kOk;
}

}  // namespace

StoreResult PgStore::List(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  Result result;
  std::string prefix = FolderPrefix(folder);
  return Names(Query::Run(*this, kList, {{prefix}}, &result, true), result, names);
}

StoreResult PgStore::ListAll(const std::string& folder, std::vector<std::string>* paths) {
  paths->clear();
  Result result;
  std::string prefix = FolderPrefix(folder);
  return Names(Query::Run(*this, kListAll, {{prefix}}, &result, true), result, paths);
}

StoreResult PgStore::Versions(const std::vector<std::string>& paths,
                              std::vector<uint64_t>* versions) {
  // Pre-filled with 0 so a failed query leaves every version 0; an empty list needs no query.
  versions->assign(paths.size(), 0);
  if (paths.empty()) return StoreResult::kOk;
  Result result;
  std::string array = ArrayLiteral(paths);
  StoreResult rc = Query::Run(*this, kVersions, {{array}}, &result, true);
  if (rc != StoreResult::kOk) return rc;
  // Rows are matched back by path, not by order; a path listed twice gets the same version at each
  // place.
  std::map<std::string, uint64_t> found;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    found[TextAt(result.get(), row, 0)] = Int8At(result.get(), row, 1);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) (*versions)[i] = found[paths[i]];
  return StoreResult::kOk;
}

// ---- locks ----

StoreResult PgStore::LockShared(const std::vector<std::string>& names) {
  // Nested calls in one thread reuse the pinned connection; depth counts them.
  Pinned& pinned = tPinned[this];
  StoreResult rc = StoreResult::kOk;
  // Acquire writes rc only when it fails, so rc stays kOk when a connection comes back.
  if (!pinned.conn) pinned.conn = Acquire(&rc);
  std::size_t taken = 0;
  if (pinned.conn) {
    // Locks are taken in the given order; each waits until granted or until lock_timeout refuses
    // it as kDeadlock.
    for (; taken < names.size(); ++taken) {
      std::string key = LockKey(names[taken]);
      rc = ::Run(pinned.conn, kLock, {{key}}, nullptr);
      if (rc != StoreResult::kOk) break;
    }
  }
  if (rc == StoreResult::kOk) {
    ++pinned.depth;
    return rc;
  }
  // On failure only this call's locks are released, newest first; a dead connection already
  // dropped them.
  while (taken > 0 && PQstatus(pinned.conn) == CONNECTION_OK) {
    std::string key = LockKey(names[--taken]);
    ::Run(pinned.conn, kUnlock, {{key}}, nullptr);
  }
  // The connection goes back only when no outer call still holds locks on it.
  if (pinned.depth == 0) {
    Release(pinned.conn);
    tPinned.erase(this);
  }
  return rc;
}

void PgStore::UnlockShared(const std::vector<std::string>& names) {
  auto it = tPinned.find(this);
  if (it == tPinned.end()) return;
  Pinned& pinned = it->second;
  // In reverse order of taking; a connection that is gone took its locks along.
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (PQstatus(pinned.conn) != CONNECTION_OK) break;
    std::string key = LockKey(*name);
    ::Run(pinned.conn, kUnlock, {{key}}, nullptr);
  }
  // The last matching call returns the connection to the pool, where Release closes it if it is
  // broken.
  if (--pinned.depth > 0) return;
  Release(pinned.conn);
  tPinned.erase(it);
}

// ---- change feed ----

uint64_t PgStore::Stamp() const { return stamp_.load(); }

// A copy read at `stamp` counts only while listening and not from before the last LISTEN. With no
// announcement since, it is current; else only if its path was not announced above `version`.
// Version 5 read at stamp 10, then "7 a": stamp 11, seen a = 7, so false.
bool PgStore::IsCurrent(const std::string& path, uint64_t version, uint64_t stamp) const {
  if (!listening_.load() || stamp < resetStamp_.load()) return false;
  if (stamp == stamp_.load()) return true;
  std::lock_guard<std::mutex> hold(seenLock_);
  auto it = seen_.find(path);
  return it == seen_.end() || it->second <= version;
}

// The payload is "version path" and strtoull stops at the space: "42 cfg/x" gives 42 and "cfg/x".
// The maximum is kept so a late lower version never lowers it, and the stamp rises only after
// seen_ holds the new value.
void PgStore::Announce(const std::string& payload) {
  std::size_t space = payload.find(' ');
  if (space == std::string::npos) return;
  uint64_t version = std::strtoull(payload.c_str(), nullptr, 10);
  std::string path = payload.substr(space + 1);
  {
    std::lock_guard<std::mutex> hold(seenLock_);
    uint64_t& seen = seen_[path];
    seen = std::max(seen, version);
  }
  stamp_.fetch_add(1);
}

// Reconnects until stop_ is set; between attempts it waits about 200 ms, checking stop_ every 20
// ms.
void PgStore::Listen() {
  while (!stop_.load()) {
    StoreResult why;
    PGconn* conn = Connect(&why);
    if (conn && ::Run(conn, "LISTEN vantix_state", {}, nullptr) == StoreResult::kOk) {
      // Copies read before this moment may have missed announcements.
      resetStamp_.store(stamp_.fetch_add(1) + 1);
      listening_.store(true);
      while (!stop_.load()) {
        pollfd wait{PQsocket(conn), POLLIN, 0};
        ::poll(&wait, 1, 200);
        if (!PQconsumeInput(conn)) break;
        while (PGnotify* note = PQnotifies(conn)) {
          Announce(note->extra ? note->extra : "");
          PQfreemem(note);
        }
        if (PQstatus(conn) != CONNECTION_OK) break;
      }
      // With listening_ false, IsCurrent refuses every copy until the next LISTEN succeeds.
      listening_.store(false);
      stamp_.fetch_add(1);
    }
    if (conn) PQfinish(conn);
    for (int i = 0; i < 10 && !stop_.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}
