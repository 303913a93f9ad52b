/*
 * Keeps a fixed table of 512 page slots, one per serving thread. A thread claims the first free
 * slot at its first page through its thread_local SlotOwner and gives it back when the thread
 * exits. NotePageStart and NotePageEnd update the slot inside a SlotWrite, which keeps the
 * sequence odd while they write. Readers look only at the first gSlotsUsed slots and retry each
 * copy through ReadSlot until the sequence was even and unchanged. Ended pages go into a ring of
 * eight per slot, and pageNumber with ClaimSlowReport lets each slow page be reported once.
 */
#include "frontend/page_slots.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>

#include "engine/atomic_text.h"

namespace {

constexpr int kMaxSlots = 512;        // beyond this many threads, pages go unrecorded
constexpr std::size_t kRecentPerSlot = 8;
constexpr int kReadAttempts = 64;     // a slot rewritten this often in a row is skipped
constexpr std::size_t kTextWords = 32;

using Text = AtomicText<kTextWords>;

// A page a slot ended, for the slowest recent pages.
struct EndedPage {
  Text templatePath;
  Text uri;
  std::atomic<std::int64_t> micros{0};
  std::atomic<std::int64_t> startedAt{0};
};

struct PageSlot {
  std::atomic<bool> claimed{false};
  std::atomic<std::uint64_t> sequence{0};  // odd while the owner writes
  std::atomic<std::uint64_t> pageNumber{0};
  std::atomic<bool> busy{false};
  std::atomic<std::int64_t> startMicros{0};  // steady clock
  std::atomic<std::int64_t> startedAt{0};    // Unix seconds
  Text templatePath;
  Text uri;
  std::atomic<std::uint64_t> served{0};
  std::atomic<std::uint64_t> recentCount{0};  // pages written to `recent`, ever
  EndedPage recent[kRecentPerSlot];
  std::atomic<std::uint64_t> reportedPage{0};  // the page the slow log reported
  TagChain chain;  // recorded while the slow-page watch is on
};

PageSlot gSlots[kMaxSlots];
std::atomic<int> gSlotsUsed{0};  // slots ever claimed: readers look no further

// Initialised once at start-up, so ProcessStartTime gives the moment the process began.
const std::int64_t kStartedAt = static_cast<std::int64_t>(std::time(nullptr));

// The calling thread's slot, claimed at its first page; given back when the
// thread ends.
class SlotOwner {
 public:
  ~SlotOwner() {
    // Release pairs with the acquire in Claim and in the readers; the slot's counters and recent
    // pages are not cleared, so a later owner continues from them.
    if (slot_) slot_->claimed.store(false, std::memory_order_release);
  }
  PageSlot* Slot() {
    // searched_ makes the search run once per thread; when all slots were taken, that thread
    // records no pages.
    if (!slot_ && !searched_) Claim();
    return slot_;
  }

 private:
  void Claim() {
    searched_ = true;
    for (int i = 0; i < kMaxSlots; ++i) {
      bool free = false;
      if (gSlots[i].claimed.compare_exchange_strong(free, true, std::memory_order_acq_rel)) {
        slot_ = &gSlots[i];
        int used = gSlotsUsed.load(std::memory_order_relaxed);
        // Raises gSlotsUsed to at least i + 1 and never lowers it; if another thread has already
        // stored a larger value, the loop ends at once and keeps it.
        while (used < i + 1 && !gSlotsUsed.compare_exchange_weak(used, i + 1)) {
        }
        return;
      }
    }
  }

  PageSlot* slot_ = nullptr;
  bool searched_ = false;
};

// thread_local, so its destructor runs as the thread exits and releases the slot.
thread_local SlotOwner tOwner;

// Brackets the owner's writes to its slot.
class SlotWrite {
 public:
  explicit SlotWrite(PageSlot* slot) : slot_(slot) {
    // The first increment makes the sequence odd; the release fence keeps the slot's following
    // stores from becoming visible before it.
    slot_->sequence.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  // The second increment makes the sequence even again, with release, so a reader that sees the
  // new value also sees the data.
  ~SlotWrite() { slot_->sequence.fetch_add(1, std::memory_order_release); }
  SlotWrite(const SlotWrite&) = delete;
  SlotWrite& operator=(const SlotWrite&) = delete;

 private:
  PageSlot* slot_;
};

// Copies slot `i` with `read(slot)` until a copy is whole; false if none was.
template <class Read>
bool ReadSlot(const PageSlot& slot, Read read) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    std::uint64_t before = slot.sequence.load(std::memory_order_acquire);
    // An odd value means the owner is writing, so this attempt is spent without reading.
    if (before & 1) continue;
    read(slot);
    // The fence keeps the data loads before the second sequence load; a changed sequence means a
    // write overlapped the copy.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) == before) return true;
  }
  return false;
}

}  // namespace

void NotePageStart(const char* templatePath, const char* uri, long slowSeconds) {
  // tTagChain points at the slot's chain only when the watch is on and the thread has a slot;
  // otherwise it stays null.
  tTagChain = nullptr;
  PageSlot* slot = tOwner.Slot();
  if (!slot) return;
  std::int64_t start = SteadyMicros();
  if (slowSeconds > 0) {
    // The deadline is in steady microseconds, e.g. a threshold of 5 seconds gives start + 5000000.
    slot->chain.Start(start + slowSeconds * 1000000);
    tTagChain = &slot->chain;
  }
  SlotWrite write(slot);
  // pageNumber rises at each start and names the running page for ClaimSlowReport.
  slot->pageNumber.fetch_add(1, std::memory_order_relaxed);
  slot->startMicros.store(start, std::memory_order_relaxed);
  slot->startedAt.store(static_cast<std::int64_t>(std::time(nullptr)), std::memory_order_relaxed);
  slot->templatePath.Store(templatePath);
  slot->uri.Store(uri);
  slot->busy.store(true, std::memory_order_relaxed);
}

double NotePageEnd() {
  PageSlot* slot = tOwner.Slot();
  if (!slot) return 0;
  std::int64_t micros = SteadyMicros() - slot->startMicros.load(std::memory_order_relaxed);
  SlotWrite write(slot);
  std::uint64_t n = slot->recentCount.load(std::memory_order_relaxed);
  // A ring of eight: the ninth page to end (n = 8) overwrites recent[0].
  EndedPage& ended = slot->recent[n % kRecentPerSlot];
  ended.templatePath.CopyFrom(slot->templatePath);
  ended.uri.CopyFrom(slot->uri);
  ended.micros.store(micros, std::memory_order_relaxed);
  ended.startedAt.store(slot->startedAt.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
  // recentCount keeps counting past eight; readers cap it at kRecentPerSlot.
  slot->recentCount.store(n + 1, std::memory_order_relaxed);
  slot->busy.store(false, std::memory_order_relaxed);
  slot->served.fetch_add(1, std::memory_order_relaxed);
  // Microseconds to seconds, e.g. 1500000 gives 1.5.
  return micros / 1e6;
}

std::vector<ThreadRecord> ReadThreadRecords() {
  std::vector<ThreadRecord> records;
  int used = gSlotsUsed.load(std::memory_order_acquire);
  std::int64_t now = SteadyMicros();
  for (int i = 0; i < used; ++i) {
    const PageSlot& slot = gSlots[i];
    // Freed slots are skipped here, while PagesServed and SlowestRecentPages still count them.
    if (!slot.claimed.load(std::memory_order_acquire)) continue;
    ThreadRecord record;
    bool whole = ReadSlot(slot, [&](const PageSlot& s) {
      // Reset inside the lambda because a retried read starts over.
      record = ThreadRecord{};
      record.thread = i;
      record.served = s.served.load(std::memory_order_relaxed);
      record.busy = s.busy.load(std::memory_order_relaxed);
      record.pageNumber = s.pageNumber.load(std::memory_order_relaxed);
      // An idle slot gives only its counters; page keeps its defaults.
      if (!record.busy) return;
      record.page.templatePath = s.templatePath.Load();
      record.page.uri = s.uri.Load();
      record.page.startedAt = s.startedAt.load(std::memory_order_relaxed);
      // now is taken once before the loop, so every running page is timed against the same moment.
      record.page.seconds = (now - s.startMicros.load(std::memory_order_relaxed)) / 1e6;
    });
    // A slot that gave no whole copy in 64 attempts is left out.
    if (whole) records.push_back(std::move(record));
  }
  return records;
}

std::uint64_t PagesServed() {
  std::uint64_t total = 0;
  int used = gSlotsUsed.load(std::memory_order_acquire);
  for (int i = 0; i < used; ++i) total += gSlots[i].served.load(std::memory_order_relaxed);
  return total;
}

std::vector<PageRecord> SlowestRecentPages(std::size_t count) {
  std::vector<PageRecord> pages;
  int used = gSlotsUsed.load(std::memory_order_acquire);
  for (int i = 0; i < used; ++i) {
    std::vector<PageRecord> copied;
    ReadSlot(gSlots[i], [&](const PageSlot& s) {
      copied.clear();
      // Until eight pages have ended, only the first recentCount entries are filled.
      std::uint64_t n = std::min<std::uint64_t>(s.recentCount.load(std::memory_order_relaxed),
                                                kRecentPerSlot);
      for (std::uint64_t k = 0; k < n; ++k) {
        const EndedPage& ended = s.recent[k];
        copied.push_back({ended.templatePath.Load(), ended.uri.Load(),
                          ended.micros.load(std::memory_order_relaxed) / 1e6,
                          ended.startedAt.load(std::memory_order_relaxed)});
      }
    });
    pages.insert(pages.end(), copied.begin(), copied.end());
  }
  // Slowest first, then cut to count.
  std::sort(pages.begin(), pages.end(),
            [](const PageRecord& a, const PageRecord& b) { return a.seconds > b.seconds; });
  if (pages.size() > count) pages.resize(count);
  return pages;
}

std::int64_t ProcessStartTime() { return kStartedAt; }

bool ClaimSlowReport(int thread, std::uint64_t pageNumber) {
  if (thread < 0 || thread >= kMaxSlots) return false;
  PageSlot& slot = gSlots[thread];
  std::uint64_t reported = slot.reportedPage.load(std::memory_order_relaxed);
  // reportedPage only moves up; when another thread already stored this page or a later one, the
  // reload ends the loop with false, so each page is claimed at most once.
  while (reported < pageNumber) {
    if (slot.reportedPage.compare_exchange_weak(reported, pageNumber)) return true;
  }
  return false;
}

std::vector<TagFrame> ReadTagChain(int thread) {
  if (thread < 0 || thread >= kMaxSlots) return {};
  return gSlots[thread].chain.Read();
}
