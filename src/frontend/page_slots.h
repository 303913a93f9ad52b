// Each serving thread's record of its pages, for the status page and the
// slow-page watch. A thread owns one slot, claimed at its first page and
// freed when the thread ends, and is the only writer of it: relaxed atomic
// stores between two steps of the slot's sequence counter (a seqlock). A
// reader on another thread copies the slot and tries again when the counter
// moved. The request path takes no lock and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tag_chain.h"

// One page as the status page shows it.
struct PageRecord {
  std::string templatePath;
  std::string uri;      // as the client sent it; mask before showing
  double seconds = 0;   // so far (running) or in all (ended)
  std::int64_t startedAt = 0;  // Unix seconds
};

// One serving thread as read from its slot.
struct ThreadRecord {
  int thread = 0;             // the slot's number
  std::uint64_t served = 0;   // pages it ended
  bool busy = false;
  std::uint64_t pageNumber = 0;  // pages started in the slot; names the running one
  PageRecord page;            // the running page, when busy
};

// Marks the start and the end of the calling thread's page. With
// `slowSeconds` above 0 the page's tags are recorded (engine/tag_chain.h) and
// the chain as it stood `slowSeconds` into the page is kept. NotePageEnd
// returns the page's time in seconds.
void NotePageStart(const char* templatePath, const char* uri, long slowSeconds);
double NotePageEnd();

// Every slot a thread holds now, and the pages ended in all slots.
std::vector<ThreadRecord> ReadThreadRecords();
std::uint64_t PagesServed();
// The `count` slowest of the pages each thread ended most recently (a few per
// thread), slowest first.
std::vector<PageRecord> SlowestRecentPages(std::size_t count);
// When the process started (Unix seconds).
std::int64_t ProcessStartTime();

// Marks the page `pageNumber` of slot `thread` as reported; false when it
// already was, or the slot has moved on to another page.
bool ClaimSlowReport(int thread, std::uint64_t pageNumber);
// The chain of tags the page of slot `thread` is inside now.
std::vector<TagFrame> ReadTagChain(int thread);
