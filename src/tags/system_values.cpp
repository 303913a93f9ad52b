// The engine's own values answered by the application context: version,
// dates and times, random numbers, page statistics and installation facts.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_test.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "base/tick_count.h"
#include "engine/application_context.h"
#include "engine/browser_context.h"
#include "engine/page_stores.h"
#include "engine/tag_registry.h"
#include "engine/template_cache.h"
#include "engine/value_params.h"
#include "tags/shared/autonumber_store.h"

namespace {

// Written as it stands by [version], with no parameters read.
constexpr const char* kEngineVersion = "1.0.0";
// The date and time buffers hold this many characters plus the terminating NUL.
constexpr std::size_t kStampMax = 50;  // longest date or time text written
// Used for every [date format=GMT], whatever the other parameters say; the time is then taken with
// gmtime_r, not localtime_r.
constexpr const char* kGreenwichFormat = "%a, %b %d %Y %H:%M:%S GMT";

// What the page's last [random] wrote, for [lastrandom]; kept in the
// application context's stores.
class LastRandomStore : public PageStore {
 public:
  // Both numbers are kept, but only the one named by wasReal is written.
  std::int64_t integer = 0;  // the last integer written
  double real = 0;           // the last real number written
  bool wasReal = false;      // the last [random] wrote a real number

  // Writes the number in the form it was written ("0" before any).
  void Write(OutputStream* output) const {
    // Before any [random] runs, wasReal is false and integer is 0, so [lastrandom] writes "0".
    if (!wasReal) {
      StreamWriteInt(output, integer);
      return;
    }
    // %g gives at most six significant digits (0.5 becomes "0.5"), so 32 bytes is enough for any
    // double.
    char number[32];
    std::snprintf(number, sizeof number, "%g", real);
    StreamWrite(output, number);
  }
};

// Position after a value without parameters and its close character.
const char* AfterPlainValue(const char* afterName) { return AfterValueName(afterName, 0); }

// strftime returns 0 when the result, with its NUL, does not fit in kStampMax + 1 bytes or is
// empty; nothing is written then.
void WriteStamp(OutputStream* output, const char* format, const std::tm& when) {
  char text[kStampMax + 1];
  if (std::strftime(text, sizeof text, format, &when) > 0) StreamWrite(output, text);
}

// An empty string counts as absent, so an empty parameter or preference falls through to the
// fallback.
const char* OrDefault(const char* text, const char* fallback) {
  return text && *text ? text : fallback;
}

// Clamping to half the int range first means adding an offset such as -1900 cannot overflow int.
int ClampedInt(long value, long offset) {
  long v = value > INT_MAX / 2 ? INT_MAX / 2 : value < INT_MIN / 2 ? INT_MIN / 2 : value;
  return static_cast<int>(v + offset);
}

// Three numbers written a-b-c (two "-", each followed by something) into
// the fields of `when`, each with its offset; false when the form differs.
bool ReadTriple(const char* text, int* first, long firstOffset, int* second, long secondOffset,
                int* third) {
  // The first and last dash bound the three numbers; with more than two dashes, the middle number
  // starts after the first dash.
  const char* dash1 = text ? std::strchr(text, '-') : nullptr;
  const char* dash2 = text ? std::strrchr(text, '-') : nullptr;
  // Needs two distinct dashes, each followed by a character: "2020-3-" and "2020-3" are rejected
  // and the fields keep their values.
  if (!dash1 || dash1 == dash2 || !dash1[1] || !dash2[1]) return false;
  *first = ClampedInt(LeadingInt(text), firstOffset);
  *second = ClampedInt(LeadingInt(dash1 + 1), secondOffset);
  *third = ClampedInt(LeadingInt(dash2 + 1), 0);
  return true;
}

const char* Version(CApplicationContext&, const char* afterName, OutputStream* output, CContext*) {
  StreamWrite(output, kEngineVersion);
  return AfterPlainValue(afterName);
}

const char* Date(CApplicationContext& app, const char* afterName, OutputStream* output,
                 CContext* caller) {
  // The same parameter reader serves both the parse-only pass and the writing pass.
  ValueParams params(&app, afterName, output, caller, true);
  // Without an output stream nothing is computed; only the position after the parameters is
  // returned.
  if (!output) return params.Next();
  const char* format = params.Find("FORMAT");
  // Only the exact bytes "GMT" select Greenwich time; "gmt" is taken as an ordinary strftime
  // format.
  bool greenwich = format && std::strcmp(format, "GMT") == 0;
  std::time_t now = std::time(nullptr);
  std::tm when;
  if (greenwich) {
    gmtime_r(&now, &when);
  } else {
    localtime_r(&now, &when);
  }
  const char* ymd = params.Find("YMD");
  // "2020-3-15" becomes tm_year 120, tm_mon 2 and tm_mday 15, replacing today's date in both local
  // and GMT modes.
  if (ReadTriple(ymd, &when.tm_year, -1900, &when.tm_mon, -1, &when.tm_mday)) {
    // The weekday and the day of the year are the given date's, not today's.
    std::tm day = when;
    // Only the weekday and day of the year are taken back from timegm's normalization of the copy;
    // the copy's time is set to noon.
    day.tm_hour = 12;
    day.tm_min = day.tm_sec = 0;
    if (timegm(&day) != static_cast<std::time_t>(-1)) {
      when.tm_wday = day.tm_wday;
      when.tm_yday = day.tm_yday;
    }
  }
  // HMS takes its numbers unshifted; "8-5-0" gives 08:05:00, and a malformed HMS keeps the current
  // time.
  ReadTriple(params.Find("HMS"), &when.tm_hour, 0, &when.tm_min, 0, &when.tm_sec);
  if (greenwich) {
    format = kGreenwichFormat;
  } else if (!format && !ymd) {
    format = params.Text();
  }
  format = OrDefault(format, OrDefault(PrefTextValue(PrefText::DateFormat),
                                       PrefTextDefault(PrefText::DateFormat)));
  WriteStamp(output, format, when);
  return params.Next();
}

const char* Time(CApplicationContext& app, const char* afterName, OutputStream* output,
                 CContext* caller) {
  ValueParams params(&app, afterName, output, caller, true);
  if (!output) return params.Next();
  // FindOrWhole supplies FORMAT or, failing that, the whole parameter text.
  const char* format = params.FindOrWhole("FORMAT");
  // With no parameter text at all, the TimeFormat preference is used, or its default when the
  // preference is empty.
  if (!params.HasText())
    format = OrDefault(PrefTextValue(PrefText::TimeFormat), PrefTextDefault(PrefText::TimeFormat));
  std::time_t now = std::time(nullptr);
  std::tm when;
  localtime_r(&now, &when);
  WriteStamp(output, format, when);
  return params.Next();
}

const char* Random(CApplicationContext& app, const char* afterName, OutputStream* output,
                   CContext* caller) {
  ValueParams params(&app, afterName, output, caller, true);
  if (!output) return params.Next();
  const char* format = params.Find("FORMAT");
  // The store lives in the application context, so a later [lastrandom] on the same page reads
  // what this call leaves.
  LastRandomStore* last = app.Stores()->Get<LastRandomStore>();
  // Any format other than FLOAT, or none, gives an integer.
  last->wasReal = format && TextCompare(format, "FLOAT") == 0;
  if (last->wasReal) {
    // rand() is divided by 2147483647, so rand() = 1073741824 gives about 0.5.
    last->real = std::rand() / 2147483647.0;
  } else {
    // rand() is scaled by 1/2147483648 and then by 100, and truncated: rand() = 1073741824 gives
    // 50.
    last->integer = static_cast<std::int64_t>(std::rand() * (1.0 / 2147483648.0) * 100);
  }
  last->Write(output);
  return params.Next();
}

const char* LastRandom(CApplicationContext& app, const char* afterName, OutputStream* output,
                       CContext*) {
  app.Stores()->Get<LastRandomStore>()->Write(output);
  return AfterPlainValue(afterName);
}

const char* LastAutonumber(CApplicationContext& app, const char* afterName, OutputStream* output,
                           CContext*) {
  // Find, unlike Get, may return null when no autonumber store exists; nothing is written then,
  // and nothing when last is 0.
  const AutonumberStore* autonumber = app.Stores()->Find<AutonumberStore>();
  if (autonumber && autonumber->last != 0) StreamWriteInt(output, autonumber->last);
  return AfterPlainValue(afterName);
}

const char* LastError(CApplicationContext& app, const char* afterName, OutputStream* output,
                      CContext*) {
  // The stored error is written as raw bytes of its recorded size, not as NUL-terminated text.
  if (output && app.request && app.request->lastError) {
    output->Write(app.request->lastError->Data(), app.request->lastError->GetSize());
  }
  return AfterPlainValue(afterName);
}

const char* ListAllContexts(CApplicationContext&, const char* afterName, OutputStream* output,
                            CContext*) {
  // Each name is followed by a space, including the last.
  for (const std::string& name : RegisteredTagNames()) {
    StreamWrite(output, name);
    StreamPut(output, ' ');
  }
  return AfterPlainValue(afterName);
}

const char* ListAllTags(CApplicationContext&, const char* afterName, OutputStream* output,
                        CContext*) {
  // The application values come first, then the browser list, then CART.
  WriteApplicationValueNames(output);
  StreamWrite(output, kBrowserValueList);
  StreamWrite(output, " CART");
  return AfterPlainValue(afterName);
}

const char* FlushCache(CApplicationContext&, const char* afterName, OutputStream* output,
                       CContext*) {
  // The cache is flushed only on the writing pass, not when the tag is merely parsed.
  if (output) TheTemplateCache().FlushAll();
  return AfterPlainValue(afterName);
}

const char* ElapsedTime(CApplicationContext& app, const char* afterName, OutputStream* output,
                        CContext*) {
  // Counts ticks since this application context was created.
  StreamWriteInt(output, TickCount() - app.CreationTicks());
  return AfterPlainValue(afterName);
}

const char* FreeMemory(CApplicationContext&, const char* afterName, OutputStream* output,
                       CContext*) {
  StreamWrite(output, "0");
  return AfterPlainValue(afterName);
}

const char* ApplicationType(CApplicationContext&, const char* afterName, OutputStream* output,
                            CContext*) {
  // An empty or missing preference gives the fixed fallback text.
  StreamWrite(output, OrDefault(PrefTextValue(PrefText::ServerApplicationType), "Apache Module"));
  return AfterPlainValue(afterName);
}

const char* SandboxId(CApplicationContext& app, const char* afterName, OutputStream* output,
                      CContext*) {
  // The sandbox name is written only when the sandbox test passes for this request.
  if (SandboxTestPasses(app.request)) StreamWrite(output, app.request->sandbox.name);
  return AfterPlainValue(afterName);
}

const char* PrefsDb(CApplicationContext& app, const char* afterName, OutputStream* output,
                    CContext*) {
  const char* installed = InstalledPrefsFileName();
  const char* main = installed ? installed : "vantix.ini";
  // A request that passes the sandbox test gets "SandBoxPrefs"; otherwise the installed
  // preferences file name is used, or the fixed name when none is installed.
  StreamWrite(output, SandboxTestPasses(app.request) ? "SandBoxPrefs" : main);
  return AfterPlainValue(afterName);
}

const char* WebServer(CApplicationContext& app, const char* afterName, OutputStream* output,
                      CContext*) {
  // Nothing is written when no request is attached.
  if (app.request) StreamWrite(output, app.request->serverSoftware);
  return AfterPlainValue(afterName);
}

const char* XmlData(CApplicationContext& app, const char* afterName, OutputStream* output,
                    CContext* caller) {
  ValueParams params(&app, afterName, output, caller, true);
  const char* container = params.Find("CONTAINER");
  const char* wanted = params.Find("RETURN");
  if (container && *container && wanted && *wanted) StreamWrite(output, "XMLDATA-HERE");
  return params.Next();
}

const ApplicationValueEntry kSystemValues[] = {
    {"XMLDATA", XmlData, 10},
    {"VERSION", Version, 20},
    {"DATE", Date, 30},
    {"TIME", Time, 40},
    {"RANDOM", Random, 50},
    {"LASTRANDOM", LastRandom, 60},
    {"LASTAUTONUMBER", LastAutonumber, 70},
    {"LAST_VNTX_ERROR", LastError, 80},
    {"LISTALLCONTEXTS", ListAllContexts, 180},
    {"LISTALLTAGS", ListAllTags, 190},
    {"FLUSHCACHE", FlushCache, 230},
    {"ELAPSEDTIME", ElapsedTime, 290},
    {"FREEMEMORY", FreeMemory, 300},
    {"APPLICATIONTYPE", ApplicationType, 320},
    {"SANDBOXID", SandboxId, 330},
    {"PREFSDB", PrefsDb, 340},
    {"WEBSERVER", WebServer, 490},
};
const ApplicationValueFamily kSystemValueFamily(kSystemValues);

}  // namespace
