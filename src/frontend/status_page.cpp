/*
 * Builds the STATUS report in two steps. ReadReport takes one snapshot of counters, threads,
 * recent slow pages, cache counts, mail folder counts, time triggers and SQL connections into a
 * StatusReport. AsJson, AsText or AsPrometheus then render that same snapshot, so every format
 * shows the same moment. RunStatusPage checks who asks, picks the format from the format parameter
 * and replaces the page with a complete HTTP response built from the rendered text. Every URL
 * written passes through ShownUri first.
 */
#include "frontend/status_page.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/replacement_response.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "db/db_cache.h"
#include "db/search_cache.h"
#include "engine/template_cache.h"
#include "frontend/command_guard.h"
#include "frontend/log_masking.h"
#include "frontend/page_slots.h"
#include "mail/mail_folders.h"
#include "sql/sql_search.h"

namespace {

// How many of the slowest recently ended pages ReadReport asks for.
constexpr std::size_t kSlowestShown = 10;

struct MailFolderCount {
  long files = 0;
  std::int64_t oldest = 0;  // modification time of the oldest file, Unix seconds; 0: none
};

// One row of the caches section. AsJson and AsText print bytes only when it is nonzero, so the
// template and table rows, which leave it at 0, never show it.
struct CacheRow {
  const char* name;
  CacheCounts counts;
  std::size_t bytes = 0;  // searches only
};

struct TriggerSummary {
  long enabled = 0;
  std::string nextDue;  // the earliest NextExecute of an enabled time trigger
};

// Everything the report shows, read once and then written in one format.
struct StatusReport {
  std::int64_t now = 0;
  std::int64_t startedAt = 0;
  std::uint64_t served = 0;
  std::vector<ThreadRecord> threads;
  std::vector<PageRecord> slowest;
  std::vector<CacheRow> caches;
  MailFolderCount waiting, problem;
  TriggerSummary triggers;
  int sqlConnections = 0;
};

// Counts the regular files of the mail folder named by a setting value, resolved outside any
// sandbox (null sandbox), and keeps the oldest modification time. A folder that cannot be opened
// counts as empty.
MailFolderCount CountFolder(const char* setting) {
  MailFolderCount count;
  std::string folder = MailFolderPath(nullptr, setting ? setting : "");
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return count;
  while (dirent* entry = ::readdir(dir)) {
    // Skips ".", ".." and any other name that starts with a dot.
    if (entry->d_name[0] == '.') continue;
    struct stat info;
    // Entries that stat cannot read, and anything that is not a regular file, are skipped.
    // MailFolderPath ends the folder in "/", so plain concatenation names the entry.
    if (::stat((folder + entry->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    ++count.files;
    // 0 means none yet, so the first file sets oldest; for example, mtimes 500, 300 and 400 leave
    // 300.
    if (count.oldest == 0 || info.st_mtime < count.oldest) count.oldest = info.st_mtime;
  }
  ::closedir(dir);
  return count;
}

// The engine's own trigger table, read as its trigger thread reads it.
TriggerSummary ReadTriggers() {
  TriggerSummary summary;
  // The table is opened through locker, which lives until the function returns, so all reads below
  // happen while it is held.
  DBLocker locker(DatabaseCache());
  FileTable* table = OpenDatabaseByPath(locker, "Triggers.db", RwLock::kRead, nullptr);
  if (!table) return summary;
  int enable = table->FieldIndex("Enable"), kind = table->FieldIndex("Trigger");
  int next = table->FieldIndex("NextExecute");
  // A missing table or any missing column leaves the summary at zero enabled and no next due time.
  if (enable < 0 || kind < 0 || next < 0) return summary;
  for (std::int64_t r = 0; r < table->NumRecords(); ++r) {
    const char* on = table->GetCell(r, enable);
    const char* what = table->GetCell(r, kind);
    // Counts only rows whose Enable begins with T or t and whose Trigger compares equal to TIME.
    // Rows with a null cell are skipped.
    if (!on || (on[0] != 'T' && on[0] != 't') || !what || TextCompare(what, "TIME") != 0) continue;
    ++summary.enabled;
    const char* due = table->GetCell(r, next);
    // The earliest is chosen by byte-wise strcmp on the stored text, not by parsing it. Null and
    // empty values are ignored.
    if (due && *due && (summary.nextDue.empty() || std::strcmp(due, summary.nextDue.c_str()) < 0))
      summary.nextDue = due;
  }
  return summary;
}

StatusReport ReadReport() {
  StatusReport report;
  report.now = static_cast<std::int64_t>(std::time(nullptr));
  report.startedAt = ProcessStartTime();
  report.served = PagesServed();
  report.threads = ReadThreadRecords();
  report.slowest = SlowestRecentPages(kSlowestShown);
  // The template and table rows fill only counts. The search cache's own counts are mapped into a
  // CacheRow, with its list count narrowed to int and its byte total kept.
  report.caches.push_back({"templates", TheTemplateCache().Counts()});
  report.caches.push_back({"tables", DatabaseCache().Counts()});
  SearchCacheCounts searches = TheSearchCache().Counts();
  report.caches.push_back({"searches",
                           {searches.capacity, static_cast<int>(searches.lists), searches.hits,
                            searches.misses},
                           searches.bytes});
  // Both folders are resolved from their current preference values each time a report is read.
  report.waiting = CountFolder(PrefTextValue(PrefText::EMailFolder));
  report.problem = CountFolder(PrefTextValue(PrefText::ProblemEMailFolder));
  report.triggers = ReadTriggers();
  report.sqlConnections = OpenSqlConnections();
  return report;
}

std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Seconds(double value) { return Printed("%.3f", value); }

// Hits over all lookups, or 0 when nothing was looked up; for example, 30 hits and 10 misses give
// 0.75, printed as 0.7500.
double HitRate(const CacheCounts& c) {
  long long asked = c.hits + c.misses;
  return asked ? static_cast<double>(c.hits) / static_cast<double>(asked) : 0.0;
}

// Formats the time as ISO 8601 in UTC; for example, 0 gives 1970-01-01T00:00:00Z. gmtime_r writes
// into the local tm, so concurrent requests do not share a buffer.
std::string UtcTime(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc;
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string ShownUri(const std::string& uri) { return MaskPasswordParameters(uri.c_str()); }

// Requests in flight are the threads whose record said busy when the records were read.
long InFlight(const StatusReport& r) {
  long busy = 0;
  for (const ThreadRecord& t : r.threads) busy += t.busy ? 1 : 0;
  return busy;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The template path as it is, the URL masked, the start time in UTC and the duration with three
// decimals.
std::string PageJson(const PageRecord& p) {
  return "{\"template\":" + Quoted(p.templatePath) + ",\"url\":" + Quoted(ShownUri(p.uri)) +
         ",\"started\":" + Quoted(UtcTime(p.startedAt)) + ",\"seconds\":" +
         Seconds(p.seconds) + "}";
}

// The oldest fields appear only when the folder had a file; for example, now 1000 and oldest 400
// give oldestAgeSeconds 600.
std::string MailJson(const MailFolderCount& m, std::int64_t now) {
  std::string text = "{\"files\":" + std::to_string(m.files);
  if (m.oldest) {
    text += ",\"oldest\":" + Quoted(UtcTime(m.oldest)) +
            ",\"oldestAgeSeconds\":" + std::to_string(now - m.oldest);
  }
  return text + "}";
}

// Builds one JSON object by concatenation. Each list puts a comma before every element except the
// first.
std::string AsJson(const StatusReport& r) {
  std::string j = "{\"started\":" + Quoted(UtcTime(r.startedAt)) +
                  ",\"uptimeSeconds\":" + std::to_string(r.now - r.startedAt) +
                  ",\"requestsServed\":" + std::to_string(r.served) +
                  ",\"requestsInFlight\":" + std::to_string(InFlight(r)) + ",\"threads\":[";
  for (std::size_t i = 0; i < r.threads.size(); ++i) {
    const ThreadRecord& t = r.threads[i];
    j += std::string(i ? "," : "") + "{\"thread\":" + std::to_string(t.thread) +
         ",\"served\":" + std::to_string(t.served) + ",\"busy\":" + (t.busy ? "true" : "false");
    // Only a busy thread carries its current page.
    if (t.busy) j += ",\"page\":" + PageJson(t.page);
    j += "}";
  }
  j += "],\"slowestRecentPages\":[";
  for (std::size_t i = 0; i < r.slowest.size(); ++i) {
    j += std::string(i ? "," : "") + PageJson(r.slowest[i]);
  }
  j += "],\"caches\":{";
  for (std::size_t i = 0; i < r.caches.size(); ++i) {
    const CacheRow& c = r.caches[i];
    j += std::string(i ? "," : "") + Quoted(c.name) + ":{\"items\":" +
         std::to_string(c.counts.items) + ",\"capacity\":" + std::to_string(c.counts.capacity) +
         ",\"hits\":" + std::to_string(c.counts.hits) +
         ",\"misses\":" + std::to_string(c.counts.misses) +
         ",\"hitRate\":" + Printed("%.4f", HitRate(c.counts));
    // Only a nonzero byte total is written, and only the searches row can have one.
    if (c.bytes) j += ",\"bytes\":" + std::to_string(c.bytes);
    j += "}";
  }
  j += "},\"mail\":{\"waiting\":" + MailJson(r.waiting, r.now) +
       ",\"problem\":" + MailJson(r.problem, r.now) + "}";
  j += ",\"triggers\":{\"enabled\":" + std::to_string(r.triggers.enabled);
  // nextDue is left out when no enabled time trigger had one.
  if (!r.triggers.nextDue.empty()) j += ",\"nextDue\":" + Quoted(r.triggers.nextDue);
  // The report ends with a newline after the closing brace.
  j += "},\"sql\":{\"openConnections\":" + std::to_string(r.sqlConnections) + "}}\n";
  return j;
}

// The same snapshot as lines for a person to read. Idle threads are marked idle, and a missing
// next due time prints as none.
std::string AsText(const StatusReport& r) {
  std::string t = "started: " + UtcTime(r.startedAt) +
                  "\nuptime seconds: " + std::to_string(r.now - r.startedAt) +
                  "\nrequests served: " + std::to_string(r.served) +
                  "\nrequests in flight: " + std::to_string(InFlight(r)) + "\n\nthreads:\n";
  for (const ThreadRecord& th : r.threads) {
    t += "  thread " + std::to_string(th.thread) + ": served " + std::to_string(th.served);
    if (th.busy) {
      t += ", running " + th.page.templatePath + " for " + Seconds(th.page.seconds) + " s, url " +
           ShownUri(th.page.uri);
    } else {
      t += ", idle";
    }
    t += "\n";
  }
  t += "\nslowest recent pages:\n";
  for (const PageRecord& p : r.slowest) {
    t += "  " + Seconds(p.seconds) + " s  " + p.templatePath + "  " + ShownUri(p.uri) + "  " +
         UtcTime(p.startedAt) + "\n";
  }
  t += "\ncaches:\n";
  for (const CacheRow& c : r.caches) {
    t += "  " + std::string(c.name) + ": " + std::to_string(c.counts.items) + " of " +
         std::to_string(c.counts.capacity) + " items, " + std::to_string(c.counts.hits) +
         " hits, " + std::to_string(c.counts.misses) + " misses, hit rate " +
         Printed("%.4f", HitRate(c.counts));
    if (c.bytes) t += ", " + std::to_string(c.bytes) + " bytes";
    t += "\n";
  }
  // Appends one mail folder line to t. This format shows only the oldest time, not its age.
  auto mail = [&](const char* name, const MailFolderCount& m) {
    t += "  " + std::string(name) + ": " + std::to_string(m.files);
    if (m.oldest) t += ", oldest " + UtcTime(m.oldest);
    t += "\n";
  };
  t += "\nmail:\n";
  mail("waiting", r.waiting);
  mail("problem", r.problem);
  t += "\ntriggers: " + std::to_string(r.triggers.enabled) + " enabled, next due " +
       (r.triggers.nextDue.empty() ? std::string("none") : r.triggers.nextDue) +
       "\nopen SQL connections: " + std::to_string(r.sqlConnections) + "\n";
  return t;
}

// Escapes a Prometheus label value: only backslash, double quote and newline are changed, and all
// other bytes pass through.
std::string Label(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string AsPrometheus(const StatusReport& r) {
  std::string p;
  // Writes the HELP and TYPE header of a family before its samples. A family with no samples, such
  // as running seconds when every thread is idle, still gets its header.
  auto metric = [&](const char* name, const char* type, const char* help) {
    p += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  };
  metric("vantix_start_time_seconds", "gauge", "When the engine started, Unix seconds.");
  p += "vantix_start_time_seconds " + std::to_string(r.startedAt) + "\n";
  metric("vantix_requests_served_total", "counter", "Pages served since the start.");
  p += "vantix_requests_served_total " + std::to_string(r.served) + "\n";
  metric("vantix_requests_in_flight", "gauge", "Pages being served now.");
  p += "vantix_requests_in_flight " + std::to_string(InFlight(r)) + "\n";
  metric("vantix_request_running_seconds", "gauge", "Time so far of each page being served.");
  for (const ThreadRecord& t : r.threads) {
    if (!t.busy) continue;
    p += "vantix_request_running_seconds{thread=\"" + std::to_string(t.thread) +
         "\",template=" + Label(t.page.templatePath) + "} " + Seconds(t.page.seconds) + "\n";
  }
  metric("vantix_slow_recent_page_seconds", "gauge", "The slowest of the recently ended pages.");
  // The rank is the position in the list SlowestRecentPages returned, plus one.
  for (std::size_t i = 0; i < r.slowest.size(); ++i) {
    p += "vantix_slow_recent_page_seconds{rank=\"" + std::to_string(i + 1) +
         "\",template=" + Label(r.slowest[i].templatePath) + "} " + Seconds(r.slowest[i].seconds) +
         "\n";
  }
  metric("vantix_cache_items", "gauge", "Items in each cache.");
  for (const CacheRow& c : r.caches)
    p += "vantix_cache_items{cache=\"" + std::string(c.name) + "\"} " +
         std::to_string(c.counts.items) + "\n";
  metric("vantix_cache_capacity", "gauge", "Items each cache tries to keep at most.");
  for (const CacheRow& c : r.caches)
    p += "vantix_cache_capacity{cache=\"" + std::string(c.name) + "\"} " +
         std::to_string(c.counts.capacity) + "\n";
  metric("vantix_cache_hits_total", "counter", "Lookups a cache answered.");
  for (const CacheRow& c : r.caches)
    p += "vantix_cache_hits_total{cache=\"" + std::string(c.name) + "\"} " +
         std::to_string(c.counts.hits) + "\n";
  metric("vantix_cache_misses_total", "counter", "Lookups a cache had to load.");
  for (const CacheRow& c : r.caches)
    p += "vantix_cache_misses_total{cache=\"" + std::string(c.name) + "\"} " +
         std::to_string(c.counts.misses) + "\n";
  metric("vantix_mail_waiting", "gauge", "Messages in the mail queue.");
  p += "vantix_mail_waiting " + std::to_string(r.waiting.files) + "\n";
  metric("vantix_mail_problem", "gauge", "Messages in the problem mail folder.");
  p += "vantix_mail_problem " + std::to_string(r.problem.files) + "\n";
  metric("vantix_mail_oldest_waiting_seconds", "gauge", "Age of the oldest queued message.");
  // An empty queue reports age 0 rather than leaving the sample out.
  p += "vantix_mail_oldest_waiting_seconds " +
       std::to_string(r.waiting.oldest ? r.now - r.waiting.oldest : 0) + "\n";
  metric("vantix_triggers_enabled", "gauge", "Enabled time triggers of the engine's table.");
  p += "vantix_triggers_enabled " + std::to_string(r.triggers.enabled) + "\n";
  // The next due time is text, so it travels as a label on a constant sample of 1. The whole
  // family is left out when there is none.
  if (!r.triggers.nextDue.empty()) {
    metric("vantix_trigger_next_due_info", "gauge", "The next moment a trigger is due.");
    p += "vantix_trigger_next_due_info{next=" + Label(r.triggers.nextDue) + "} 1\n";
  }
  metric("vantix_sql_connections_open", "gauge", "Open connections to SQL data sources.");
  p += "vantix_sql_connections_open " + std::to_string(r.sqlConnections) + "\n";
  return p;
}

}  // namespace

bool IsLocalClient(const RequestData& request) {
  // IPv4 addresses are stored zero-padded (frontend/remote_address.h).
  return std::strcmp(request.clientAddress, "127.000.000.001") == 0 ||
         std::strcmp(request.clientAddress, "::1") == 0;
}

void RunStatusPage(RequestData* request, CContext* functionSpace, OutputStream*) {
  // Remote requests go through RequireAdministrator before anything is read; local ones skip it.
  if (!IsLocalClient(*request)) RequireAdministrator(request, functionSpace);
  const char* format = request->formArgs ? request->formArgs->Find("format") : nullptr;
  StatusReport report = ReadReport();
  std::string type = "application/json", text;
  // A missing format, json or any other value gives JSON.
  if (format && TextCompare(format, "text") == 0) {
    type = "text/plain; charset=utf-8";
    text = AsText(report);
  } else if (format && TextCompare(format, "prometheus") == 0) {
    type = "text/plain; version=0.0.4; charset=utf-8";
    text = AsPrometheus(report);
  } else {
    text = AsJson(report);
  }
  // Room for the text plus the header lines written before it.
  auto response = std::make_unique<OutputStream>(text.size() + 256);
  // Cache-Control: no-store asks clients and proxies not to keep the report, because it changes on
  // every call.
  response->WriteText(("HTTP/1.0 200 OK\r\nContent-type: " + type +
                       "\r\nCache-Control: no-store\r\n\r\n")
                          .c_str());
  response->Write(text.data(), text.size());
  // Hands the finished response over as the page's replacement; the body stream passed in is not
  // written to.
  ThrowReplacementResponse(std::move(response));
}
