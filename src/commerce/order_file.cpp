/*
 * Reads, writes and moves cart and order files under the process-wide cart lock. A read takes the
 * whole file, parses the header by the field count its VERSION allows, decrypting fields where
 * that version stores them encrypted, parses the item lines and hands both to Order::Replace. A
 * write formats the text, then under the lock removes other processes' leftover temporaries once
 * per folder, writes and syncs a fresh temporary, renames it into place, syncs the folder and only
 * then marks the order written. The lock is recursive, so LoadOrCreateOrder nests a read and a
 * write inside its own hold.
 */
#include "commerce/order_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

#include "base/file_ops.h"
#include "base/system_log.h"
#include "commerce/cart_lock.h"

namespace {

constexpr int kVersion = HeaderFieldId("VERSION");
constexpr int kDate = HeaderFieldId("DATE");
constexpr int kTime = HeaderFieldId("TIME");
// "L", SKU, quantity, price, taxable, can-email, unit shipping cost, TEXTA..TEXTE.
constexpr std::size_t kMinItemFields = 12;
// Item line fields: 0 is "L", 1 SKU, 2 quantity, 3 price, 4 taxable, 5 can-email, 6 unit shipping
// cost; the texts start at 7.
constexpr std::size_t kFirstTextField = 7;

// Always yields at least one field: "" gives one empty field and "a\tb\t" gives "a", "b" and "",
// so fields[0] always exists.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The next line of `text` from `*at` (without LF and surrounding CRs).
bool NextLine(std::string_view text, std::size_t* at, std::string_view* line) {
  if (*at >= text.size()) return false;
  std::size_t end = text.find('\n', *at);
  if (end == std::string_view::npos) end = text.size();
  std::string_view l = text.substr(*at, end - *at);
  while (!l.empty() && l.front() == '\r') l.remove_prefix(1);
  while (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  *line = l;
  *at = end + 1;
  return true;
}

// "H" and a TAB: the start of a header line.
bool IsHeaderLine(std::string_view line) {
  return line.size() >= 3 && line[0] == 'H' && line[1] == '\t';
}

// A version number from 1 to 7, judged by the text the header keeps (cut to
// its field's size), so that what is read is also what a write puts back.
bool IsVersionNumber(const std::string& number) {
  char* end = nullptr;
  double v = std::strtod(number.c_str(), &end);
  return end != number.c_str() && v >= 1 && v <= 7;
}

bool StartsWithT(std::string_view field) { return !field.empty() && field[0] == 'T'; }

int ReadQuantity(std::string_view field) {
  std::string copy(field.substr(0, 64));
  long long q = std::strtoll(copy.c_str(), nullptr, 10);
  // Unlike LineItem::SetQuantity, the value is only clamped to the int range, so a quantity of 0
  // or below is kept as read.
  return static_cast<int>(q < INT_MIN ? INT_MIN : q > INT_MAX ? INT_MAX : q);
}

// Callers pass at least kMinItemFields fields; only the SKU is cut, and fields past the 26th text
// are ignored.
LineItem ParseItem(const std::vector<std::string_view>& f) {
  LineItem item;
  item.sku = CutTo(f[1], LineItem::kSkuCapacity);
  item.quantity = ReadQuantity(f[2]);
  item.price = Decimal::Parse(f[3]);
  item.taxable = StartsWithT(f[4]);
  item.canEmail = StartsWithT(f[5]);
  item.unitShipCost = Decimal::Parse(f[6]);
  for (std::size_t letter = 0; letter < 26 && kFirstTextField + letter < f.size(); ++letter) {
    item.texts[letter] = f[kFirstTextField + letter];
  }
  return item;
}

// Repeats write until every byte is out, retrying on EINTR; a zero-byte write counts as failure
// without setting errno.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A temporary name beside `path` that no cart or order name can take (those
// never begin with a dot).
std::string TemporaryPathFor(const std::string& path) {
  static std::atomic<unsigned long> counter{0};
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "carts/abc" in process 1234 with the counter at 0 gives "carts/.abc.tmp1234-0"; the name part
  // is cut to 160 characters and the counter keeps names apart between threads of one process.
  return folder + "." + name.substr(0, 160) + ".tmp" + std::to_string(getpid()) + "-" +
         std::to_string(counter.fetch_add(1));
}

// Whether `name` is a temporary name of TemporaryPathFor made by a process
// other than this one.
bool IsOthersTemporary(const std::string& name) {
  std::size_t at = name.rfind(".tmp");
  if (name.empty() || name[0] != '.' || at == 0 || at == std::string::npos) return false;
  std::size_t dash = name.find('-', at);
  std::string pid = name.substr(at + 4, dash == std::string::npos ? 0 : dash - at - 4);
  std::string count = dash == std::string::npos ? "" : name.substr(dash + 1);
  // ".abc.tmp1234-0" splits into pid "1234" and count "0"; both must be non-empty runs of digits.
  for (const std::string& digits : {pid, count})
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  return pid != std::to_string(getpid());
}

// On this process's first write into a cart or order folder: removes the
// temporary files a killed engine left there (the cart or order itself was
// never replaced by them). Called under the cart lock, which also guards the
// list of folders done.
void SweepKilledTemporaries(const std::string& folder) {
  static std::set<std::string> swept;
  // The static set makes the sweep run once per folder string for the life of the process; it is
  // guarded only by the cart lock the caller holds.
  if (!swept.insert(folder).second) return;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    if (!IsOthersTemporary(e->d_name)) continue;
    struct stat st;
    // Only regular files are removed; with AT_SYMLINK_NOFOLLOW a symbolic link is examined itself,
    // not its target, and so is skipped.
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        unlinkat(dirfd(dir), e->d_name, 0) != 0)
      continue;
    std::string line = folder + e->d_name + ", the temporary file of an interrupted write, was removed";
    SystemLog(line.c_str());
  }
  closedir(dir);
}

void SyncFolder(const std::string& path) {
  int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Moves `from` to `to`; with kCreateNew only when `to` does not exist.
int MoveIntoPlace(const std::string& from, const std::string& to, WriteMode mode) {
  // rename replaces an existing target in one step; kCreateNew goes through RenameNoReplace so
  // that an existing file gives an error instead.
  if (mode == WriteMode::kReplace) return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  return RenameNoReplace(from, to);
}

}  // namespace

OrderReadResult ParseOrderText(std::string_view text, const FieldCrypto& crypto, Order* order) {
  OrderReadResult result;
  std::size_t at = 0;
  std::string_view line;
  // A text with no first line or without "H" and a TAB at its start is not a cart; the order is
  // reset so no earlier contents remain.
  if (!NextLine(text, &at, &line) || !IsHeaderLine(line)) {
    *order = Order();
    result.status = OrderReadStatus::kNotCartFile;
    return result;
  }
  std::vector<std::string_view> fields = SplitTabs(line.substr(2));
  OrderHeader header;
  header.SetStored(kVersion, fields[0]);
  const std::string version = header.Text(kVersion);
  // count is the number of header fields this version holds; a line with fewer is rejected, and
  // any extra fields are ignored.
  const std::size_t count = HeaderFieldsInVersion(version);
  if (!IsVersionNumber(version) || fields.size() < count) {
    *order = Order();
    result.status = OrderReadStatus::kNotCartFile;
    return result;
  }
  const bool decrypt = VersionEncryptsFields(version);
  for (std::size_t i = 1; i < count; ++i) {
    if (decrypt && kHeaderFields[i].encrypted) {
      header.SetStored(static_cast<int>(i), crypto.Decrypt(fields[i]));
    } else {
      header.SetStored(static_cast<int>(i), fields[i]);
    }
  }

  std::vector<LineItem> items;
  // Item lines end at the end of the text, at a line shorter than two characters or at a line with
  // fewer than kMinItemFields fields; whatever follows is ignored.
  while (NextLine(text, &at, &line) && line.size() >= 2) {
    std::vector<std::string_view> f = SplitTabs(line);
    if (f.size() < kMinItemFields) break;
    // A 501st item line sets itemsDropped and stops reading; the first 500 items are kept.
    if (items.size() >= Order::kMaxItems) {
      result.itemsDropped = true;
      break;
    }
    items.push_back(ParseItem(f));
  }
  order->Replace(std::move(header), std::move(items));
  return result;
}

OrderReadResult ReadOrderFile(const std::string& path, const FieldCrypto& crypto, Order* order) {
  std::lock_guard<std::recursive_mutex> hold(CartFileLock());
  OrderReadResult result;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *order = Order();
    result.status = OrderReadStatus::kMissing;
    return result;
  }
  struct stat st;
  std::string text;
  // Directories, other non-regular files and files over 32 MiB read as kNotCartFile rather than
  // kMissing.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::size_t>(st.st_size) <= kMaxOrderFileBytes;
  if (ok) {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  close(fd);
  if (!ok) {
    *order = Order();
    result.status = OrderReadStatus::kNotCartFile;
    return result;
  }
  return ParseOrderText(text, crypto, order);
}

WriteStamp StampNow(const std::string& dateFormat, const std::string& timeFormat) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  auto format = [&local](const std::string& f, const char* fallback) {
    char buffer[256];
    std::size_t n = std::strftime(buffer, sizeof buffer, f.empty() ? fallback : f.c_str(), &local);
    return std::string(buffer, n);
  };
  return WriteStamp{format(dateFormat, "%m/%d/%Y"), format(timeFormat, "%H:%M:%S")};
}

std::string FormatOrderText(const Order& order, const FieldCrypto& crypto,
                            const WriteStamp& stamp) {
  const OrderHeader& header = order.Header();
  const std::string& version = header.Text(kVersion);
  const std::size_t count = HeaderFieldsInVersion(version);
  const bool encrypt = VersionEncryptsFields(version);
  std::string out = "H";
  for (std::size_t i = 0; i < count; ++i) {
    out += '\t';
    const int field = static_cast<int>(i);
    // DATE and TIME always come from the stamp, never from the header, cut to their field
    // capacity.
    if (field == kDate) {
      out += CutTo(LineSafe(stamp.date), kHeaderFields[i].capacity);
    } else if (field == kTime) {
      out += CutTo(LineSafe(stamp.time), kHeaderFields[i].capacity);
    } else if (encrypt && kHeaderFields[i].encrypted) {
      // Encrypt returns plain text when no key is active, so a version with encrypted fields can
      // still hold plain ones, which Decrypt leaves unchanged on read.
      out += crypto.Encrypt(header.Text(field));
    } else {
      out += header.FileText(field);
    }
  }
  out += '\n';
  for (const LineItem& item : order.Items()) {
    out += "L\t";
    out += item.sku;
    out += '\t';
    out += std::to_string(item.quantity);
    out += '\t';
    out += item.price.ToExact();
    out += item.taxable ? "\tT" : "\tF";
    out += item.canEmail ? "\tT\t" : "\tF\t";
    out += item.unitShipCost.ToExact();
    out += '\t';
    // All 26 texts are written, each followed by a TAB, so a line holds 34 fields, the last empty.
    for (const std::string& t : item.texts) {
      out += t;
      out += '\t';
    }
    out += '\n';
  }
  return out;
}

int WriteOrderFile(const std::string& path, Order* order, const FieldCrypto& crypto,
                   const WriteStamp& stamp, WriteMode mode, unsigned fileMode) {
  const std::string text = FormatOrderText(*order, crypto, stamp);
  std::lock_guard<std::recursive_mutex> hold(CartFileLock());
  // With no slash in path, rfind gives npos and npos + 1 wraps to 0, so the folder string is empty
  // and the sweep opens ".".
  SweepKilledTemporaries(path.substr(0, path.rfind('/') + 1));
  const std::string temporary = TemporaryPathFor(path);
  // O_EXCL refuses an existing name; the file starts at 0600 and receives fileMode only after its
  // contents are written and synced.
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int error = 0;
  // errno is cleared so a failure that sets none, such as a zero-byte write, is reported as EIO.
  errno = 0;
  if (!WriteAll(fd, text) || fsync(fd) != 0 || fchmod(fd, fileMode) != 0)
    error = errno ? errno : EIO;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = MoveIntoPlace(temporary, path, mode);
  if (error != 0) {
    // On any failure the temporary is removed and the file at path is left as it was.
    unlink(temporary.c_str());
    return error;
  }
  SyncFolder(path);
  order->MarkWritten(stamp.date, stamp.time);
  return 0;
}

int MoveOrderFile(const std::string& from, const std::string& to) {
  std::lock_guard<std::recursive_mutex> hold(CartFileLock());
  int error = MoveIntoPlace(from, to, WriteMode::kCreateNew);
  if (error != 0) return error;
  SyncFolder(to);
  SyncFolder(from);
  return 0;
}

OrderReadResult LoadOrCreateOrder(const std::string& path, const FieldCrypto& crypto,
                                  const WriteStamp& stamp, unsigned fileMode, Order* order) {
  std::lock_guard<std::recursive_mutex> hold(CartFileLock());
  OrderReadResult result = ReadOrderFile(path, crypto, order);
  if (result.status != OrderReadStatus::kMissing) return result;
  Order empty;
  int error = WriteOrderFile(path, &empty, crypto, stamp, WriteMode::kCreateNew, fileMode);
  // EEXIST means another writer created the file meanwhile, so it is read as found; any other
  // error returns kMissing with the order already reset by the first read.
  if (error != 0 && error != EEXIST) return result;
  return ReadOrderFile(path, crypto, order);
}
