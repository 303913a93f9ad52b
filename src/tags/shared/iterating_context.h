// CIteratingContext: the frame of every tag that runs its content once per
// item of a list. The frame owns the loop over the items, INDEX (the current
// item's number among those shown, from 1) and NUMFOUND, the "max" parameter,
// the "name"/"exact" filter, the skip of the body without output or without
// items, and the matching of value names against the tag's keyword table. A
// list tag supplies its keywords, Count(), Select(i) and Write(keyword, out);
// where the list tags have always differed, ListRules says how.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/context.h"
#include "tags/shared/keyword_table.h"
#include "tags/shared/skip_content.h"

class OutputStream;

// How one list tag reads its parameters and answers its names.
struct ListRules {
  // "name" keeps the items whose ItemName equals it (ignoring case), or with
  // "exact" off contains it (ignoring case).
  bool nameFilter = false;
  // "name=" (empty) keeps every item; otherwise only the unnamed ones (or,
  // with "exact" off, every item).
  bool emptyNameKeepsAll = false;
  // "exact" is off only as "F" or "f"; otherwise any value that starts with
  // F or f turns it off.
  bool exactOffOnlyAsF = false;
  // An exact name compares case too (file names).
  bool caseSensitiveNames = false;
  // "max" (from 1; a number below 1 is none) bounds the items shown.
  bool readsMax = false;
  // NUMFOUND counts the list before the filter, not the items shown.
  bool numFoundCountsAll = false;
  // After a value name, its parameters up to the balancing close character
  // are passed over; otherwise just the one character after the name.
  bool keywordsTakeParams = true;
  // A run of the content that meets the end of the text ends the loop;
  // otherwise every item still runs (and the last run's end is returned).
  bool stopsAtTextEnd = true;
};

class CIteratingContext : public CContext {
 public:
  // `keywords` is static (INDEX and NUMFOUND among them are answered by the frame).
  CIteratingContext(CContext* parent, const char* name, const KeywordTable& keywords,
                    const ListRules& rules = {});

  // Skips the content without an output or when Open declines; otherwise RunItems.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

  // Answers the names of the keyword table; while no item is current (and
  // without an output) a name is answered with nothing written.
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) final;

 protected:
  // Prepares the list when the tag runs with an output; false skips the content.
  virtual bool Open(OutputStream& output);
  // The number of items, asked once a run.
  virtual std::size_t Count() = 0;
  // Makes item `item` (from 0) current before the content runs for it.
  virtual void Select(std::size_t item, OutputStream& output) = 0;
  // Writes the current item's value for keyword `keyword` (a table position
  // other than INDEX and NUMFOUND).
  virtual void Write(std::size_t keyword, OutputStream& output) = 0;

  // What the "name" filter compares for item `item` (asked only with ListRules::nameFilter).
  virtual std::string ItemName(std::size_t item);
  // The name the filter asks for, or null for none; "name" unless overridden.
  virtual const char* WantedName() const;
  // The tag's own filter, asked for each item only where no name filter applies.
  virtual bool OtherFilter(std::size_t item);
  // Answers keyword `keyword` (not INDEX or NUMFOUND) whose name ends at
  // `after`: by default Write (with an output, for the current item) and
  // PassParams.
  virtual const char* Answer(std::size_t keyword, const char* after, OutputStream* output,
                             CContext* caller);

  // Runs the content once per item shown, this tag being its caller; with no
  // item shown it skips the content. Returns the position after the closing tag.
  const char* RunItems(const char* text, OutputStream& output, CContext* caller);
  // The position after a value name's parameters (see ListRules::keywordsTakeParams).
  const char* PassParams(const char* after, CContext* caller) const;
  // True while an item is current.
  bool HasItem() const { return index_ > 0; }
  // The number of items the last RunItems showed or would have shown but for "max".
  std::size_t NumKept() const { return kept_; }

 private:
  bool NameFilterApplies(const char* wanted) const;
  bool Keeps(std::size_t item, const char* wanted, bool contains);

  const KeywordTable& keywordTable_;  // static
  ListRules rules_;
  std::size_t index_ = 0;  // INDEX; 0 while no item is current
  std::size_t found_ = 0;  // NUMFOUND
  std::size_t kept_ = 0;   // items the filters kept
};
