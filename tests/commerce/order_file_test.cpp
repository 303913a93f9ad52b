/*
 * Tests the cart and order file format. A file has a tab-separated header line starting with H and
 * a version, then one L line per item. Each test runs in a fresh temporary folder. Files are
 * written with WriteOrderFile under a fixed date and time stamp, and read back into an Order with
 * ReadOrderFile or ParseOrderText. The tests cover the new-cart header, round-trips of every
 * version group, refusal of malformed files, long lines, tab escaping, the item limit, field
 * encryption through FieldCrypto, refusal to overwrite in create-new mode, and a writer killed
 * mid-write.
 */
#include "commerce/order_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// A stand-in for the engine's text cipher: reversible, key-dependent, and
// producing bytes that the field escaping must encode.
std::string ToyEncrypt(std::string_view text, const unsigned char (&key)[8], bool) {
  // The text is wrapped in '<' and '>', and each byte is XORed with key byte i mod 8 and with
  // 0x80. Printable ASCII therefore becomes high bytes that the field writer has to escape. The
  // random-header flag is ignored.
  std::string out = "<";
  for (std::size_t i = 0; i < text.size(); ++i)
    out += static_cast<char>(text[i] ^ key[i % 8] ^ 0x80);
  return out + ">";
}
std::string ToyDecrypt(std::string_view text, const unsigned char (&key)[8]) {
  // Anything not wrapped in '<' and '>' decrypts to an empty string.
  if (text.size() < 2 || text.front() != '<' || text.back() != '>') return std::string();
  std::string out;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    // The key index is i - 1 because position 0 holds '<'; this pairs each text byte with the same
    // key byte ToyEncrypt used.
    out += static_cast<char>(text[i] ^ key[(i - 1) % 8] ^ 0x80);
  }
  return out;
}
// Bundles the two functions into the TextCipher form that FieldCrypto accepts.
constexpr TextCipher kToyCipher{ToyEncrypt, ToyDecrypt};

// A fixed stamp keeps the date and time header fields predictable; the header test finds them as
// fields 2 and 3.
const WriteStamp kStamp{"03/02/2009", "14:05:09"};

class OrderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantix-orders-XXXXXX";
    // Each test gets a new folder, which TearDown removes with everything in it.
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
  std::string Slurp(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(PathOf(name), std::ios::binary) << text;
  }

  std::string folder_;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream s(line);
  std::string f;
  while (std::getline(s, f, '\t')) out.push_back(f);
  // getline yields no empty field after a trailing tab, so one is added to keep the count at tabs
  // plus one. The field-count checks rely on this.
  if (!line.empty() && line.back() == '\t') out.push_back("");
  return out;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

TEST_F(OrderFileTest, NewCartHeaderLine) {
  Order order;
  // 0 means success; failures return an errno value such as EEXIST or ENOENT, and 0640 is the file
  // mode checked further down.
  ASSERT_EQ(WriteOrderFile(PathOf("c1"), &order, FieldCrypto(), kStamp, WriteMode::kReplace, 0640),
            0);
  std::string text = Slurp("c1");
  ASSERT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "no line item lines";
  std::vector<std::string> f = Split(FirstLine(text));
  // Field 0 is the H tag, so kHeaderFieldCount fields follow it and header field id sits at f[1 +
  // id].
  ASSERT_EQ(f.size(), 1 + kHeaderFieldCount);
  EXPECT_EQ(f[0], "H");
  EXPECT_EQ(f[1], "6.2");
  EXPECT_EQ(f[2], kStamp.date);
  EXPECT_EQ(f[3], kStamp.time);
  EXPECT_EQ(f[1 + HeaderFieldId("EXPMONTH")], "0");
  EXPECT_EQ(f[1 + HeaderFieldId("TAXRATE")], "0.000000");
  EXPECT_EQ(f[1 + HeaderFieldId("SHIPCOST")], "0.00");
  EXPECT_EQ(f[1 + HeaderFieldId("PRECISION")], "2");
  for (const char* flag : {"TAXABLESHIPPING", "SAMEASSHIPPING", "TAXEXEMPT"}) {
    EXPECT_EQ(f[1 + HeaderFieldIndex(flag)], "F") << flag;
  }
  EXPECT_EQ(f[1 + HeaderFieldId("EMAIL")], "");
  struct stat st;
  ASSERT_EQ(stat(PathOf("c1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(order.Changed());
}

TEST_F(OrderFileTest, EveryVersionGroupReadsAndIsWrittenBackInItsVersion) {
  struct Case {
    const char* version;
    std::size_t fields;
  } cases[] = {{"4.0", 70},  {"1.0", 70},  {"1.5", 86},  {"5.0", 86},
               {"5.1", 115}, {"6.1", 115}, {"6.2", 115}, {"7.0", 115}};
  for (const Case& c : cases) {
    std::string header = std::string("H\t") + c.version;
    for (std::size_t i = 1; i < c.fields; ++i) {
      header += '\t';
      // Only EMAIL is filled, to show that every layout maps it to the same id.
      header += i == static_cast<std::size_t>(HeaderFieldId("EMAIL")) ? "a@b.example" : "";
    }
    // The item line's texts are a to e with an empty sixth after the trailing tab; the grand total
    // is 2 × 10000.05 = 20003.10, exact to the cent.
    Put("v", header + "\nL\tSKU1\t2\t10000.05\tT\tF\t1.5\ta\tb\tc\td\te\t\n");
    Order order;
    ASSERT_EQ(ReadOrderFile(PathOf("v"), FieldCrypto(), &order).status, OrderReadStatus::kOk)
        << c.version;
    EXPECT_EQ(order.Header().Text(HeaderFieldId("EMAIL")), "a@b.example");
    ASSERT_EQ(order.Items().size(), 1u);
    EXPECT_EQ(order.Items()[0].texts[4], "e");
    EXPECT_EQ(order.Items()[0].texts[5], "");
    EXPECT_EQ(order.Totals().grand, Decimal::Parse("20003.10"));
    order.SetHeaderField("NAME", "Ann");
    ASSERT_EQ(WriteOrderFile(PathOf("v"), &order, FieldCrypto(), kStamp, WriteMode::kReplace, 0600),
              0);
    std::string text = Slurp("v");
    std::vector<std::string> f = Split(FirstLine(text));
    EXPECT_EQ(f.size(), 1 + c.fields) << c.version;
    EXPECT_EQ(f[1], c.version);
    // The item's leading fields must be written back unchanged.
    EXPECT_NE(text.find("\tSKU1\t2\t10000.05\tT\tF\t1.5\ta\t"), std::string::npos) << text;
    // One header field short is not a cart.
    Put("short", header.substr(0, header.rfind('\t')) + "\n");
    EXPECT_EQ(ReadOrderFile(PathOf("short"), FieldCrypto(), &order).status,
              OrderReadStatus::kNotCartFile)
        << c.version;
  }
}

TEST_F(OrderFileTest, LoadCreatesAMissingCartOnly) {
  Order order;
  // A missing file is created as a new 6.2 cart. An existing non-cart is reported and left
  // untouched. A path in a folder that does not exist reports kMissing.
  EXPECT_EQ(LoadOrCreateOrder(PathOf("new"), FieldCrypto(), kStamp, 0600, &order).status,
            OrderReadStatus::kOk);
  EXPECT_EQ(FirstLine(Slurp("new")).substr(0, 6), "H\t6.2\t");
  Put("html", "<html>\n");
  EXPECT_EQ(LoadOrCreateOrder(PathOf("html"), FieldCrypto(), kStamp, 0600, &order).status,
            OrderReadStatus::kNotCartFile);
  EXPECT_EQ(Slurp("html"), "<html>\n");
  EXPECT_EQ(LoadOrCreateOrder(PathOf("no/such/folder"), FieldCrypto(), kStamp, 0600, &order).status,
            OrderReadStatus::kMissing);
}

TEST_F(OrderFileTest, BadFilesAndLongLines) {
  Order order;
  EXPECT_EQ(ReadOrderFile(PathOf("none"), FieldCrypto(), &order).status, OrderReadStatus::kMissing);
  // None of these is an H line with a known version and its full field count, so each is refused.
  for (const char* text : {"", "H\n", "X\t6.2\n", "H\t9\n", "H\t0.5\t\n", "<html>\n"}) {
    Put("bad", text);
    EXPECT_EQ(ReadOrderFile(PathOf("bad"), FieldCrypto(), &order).status,
              OrderReadStatus::kNotCartFile)
        << text;
  }
  // Header and item lines far longer than the old fixed line buffers survive
  // a read and a write.
  Order big;
  // Forty header fields of 255 bytes and item texts of 20000 bytes make lines of many kilobytes.
  for (int i = 1; i <= 40; ++i)
    big.SetHeaderField("HEADER" + std::to_string(i), std::string(255, 'h'));
  LineItem item;
  item.SetSku("LONG");
  item.SetText(0, std::string(20000, 'x'));
  // Setting text 25 shows that later texts survive alongside the very long text 0.
  item.SetText(25, "last");
  big.AddItem(item);
  big.AddItem(item);
  ASSERT_EQ(WriteOrderFile(PathOf("big"), &big, FieldCrypto(), kStamp, WriteMode::kReplace, 0600),
            0);
  ASSERT_EQ(ReadOrderFile(PathOf("big"), FieldCrypto(), &order).status, OrderReadStatus::kOk);
  ASSERT_EQ(order.Items().size(), 2u);
  EXPECT_EQ(order.Items()[1].texts[0].size(), 20000u);
  EXPECT_EQ(order.Items()[1].texts[25], "last");
  EXPECT_EQ(order.Header().Text(HeaderFieldId("HEADER40")), std::string(255, 'h'));
}

TEST_F(OrderFileTest, TabsInTextsAndTooManyItems) {
  Order order;
  LineItem item;
  item.SetSku("A");
  item.SetText(0, "x\ty");
  for (std::size_t i = 0; i < Order::kMaxItems; ++i) order.AddItem(item);
  ASSERT_EQ(WriteOrderFile(PathOf("t"), &order, FieldCrypto(), kStamp, WriteMode::kReplace, 0600),
            0);
  std::string text = Slurp("t");
  // SetText already turned the tab into 0x1D, so the written field holds that byte and gains no
  // extra tab.
  EXPECT_NE(text.find("x\x1Dy"), std::string::npos);
  // Appends a copy of the first item line, which runs from just after the header's newline through
  // its own newline. This gives one item more than kMaxItems.
  Put("t", text + text.substr(text.find('\n') + 1,
                              text.find('\n', text.find('\n') + 1) - text.find('\n')));
  Order back;
  OrderReadResult r = ReadOrderFile(PathOf("t"), FieldCrypto(), &back);
  EXPECT_EQ(r.status, OrderReadStatus::kOk);
  // The read still succeeds, keeps the first kMaxItems items, and flags the rest as dropped.
  EXPECT_TRUE(r.itemsDropped);
  EXPECT_EQ(back.Items().size(), Order::kMaxItems);
  // Reading keeps 0x1D rather than restoring the tab.
  EXPECT_EQ(back.Items()[0].texts[0], "x\x1Dy");
}

TEST_F(OrderFileTest, SensitiveFieldsAreNeverInTheClearOnDisk) {
  // The third member marks a key active. Only A1 is active, so encryption uses A1, while OLD can
  // still decrypt.
  FieldCrypto crypto({{"OLD", "oldkey", false}, {"A1", "k3y!", true}}, kToyCipher);
  const std::string card = "4111111111111111";
  const std::string reseller(600, '9');  // encrypted form far beyond the field's capacity
  Order order;
  order.SetHeaderField("ACCOUNTNUM", card);
  order.SetHeaderField("CCID", "123");
  order.SetHeaderField("RESELLERNUMBER", reseller);
  ASSERT_EQ(WriteOrderFile(PathOf("e"), &order, crypto, kStamp, WriteMode::kReplace, 0600), 0);
  std::string text = Slurp("e");
  EXPECT_EQ(text.find(card), std::string::npos);
  EXPECT_EQ(text.find("\t123\t"), std::string::npos);
  // No run of 40 nines appears, so no long stretch of the reseller number is stored in clear.
  EXPECT_EQ(text.find(std::string(40, '9')), std::string::npos);
  std::vector<std::string> f = Split(FirstLine(text));
  // An encrypted field starts with a fixed prefix, the key name and a dash. Its bytes are limited
  // to letters, digits and -./_%, so the cipher's high bytes appear as percent escapes.
  EXPECT_EQ(f[1 + HeaderFieldId("ACCOUNTNUM")].rfind("_VNTX_OFS_A1-", 0), 0u);
  for (unsigned char c : f[1 + HeaderFieldId("ACCOUNTNUM")]) {
    EXPECT_TRUE(isalnum(c) || std::string_view("-./_%").find(c) != std::string_view::npos) << c;
  }
  Order back;
  ASSERT_EQ(ReadOrderFile(PathOf("e"), crypto, &back).status, OrderReadStatus::kOk);
  EXPECT_EQ(back.Header().Text(HeaderFieldId("ACCOUNTNUM")), card);
  EXPECT_EQ(back.Header().Text(HeaderFieldId("CCID")), "123");
  // The value comes back cut to 511 nines, yet its much longer encrypted form was written whole
  // and decrypts.
  EXPECT_EQ(back.Header().Text(HeaderFieldId("RESELLERNUMBER")), std::string(511, '9'));

  // A key that is no longer active still decrypts; an unknown prefix stays as stored.
  std::string old = FieldCrypto({{"OLD", "oldkey", true}}, kToyCipher).Encrypt("555");
  EXPECT_EQ(crypto.Decrypt(old), "555");
  // A prefix naming no configured key, or one too long for a key name, is returned exactly as
  // stored.
  EXPECT_EQ(crypto.Decrypt("_VNTX_OFS_ZZ-abc"), "_VNTX_OFS_ZZ-abc");
  EXPECT_EQ(crypto.Decrypt("_VNTX_OFS_TOOLONGPREFIX-abc"), "_VNTX_OFS_TOOLONGPREFIX-abc");

  // Old versions and orders without an active key keep plain text.
  FieldCrypto inactive({{"A1", "k3y!", false}}, kToyCipher);
  // With no active key Encrypt returns its input, so writing with this crypto puts the card number
  // on disk in clear.
  EXPECT_FALSE(inactive.CanEncrypt());
  EXPECT_EQ(inactive.Encrypt(card), card);
  ASSERT_EQ(WriteOrderFile(PathOf("p"), &back, inactive, kStamp, WriteMode::kReplace, 0600), 0);
  EXPECT_NE(Slurp("p").find(card), std::string::npos);
}

TEST_F(OrderFileTest, OrdersAreNeverOverwritten) {
  Order first;
  first.SetHeaderField("NAME", "first");
  ASSERT_EQ(WriteOrderFile(PathOf("o"), &first, FieldCrypto(), kStamp, WriteMode::kCreateNew, 0600),
            0);
  Order second;
  second.SetHeaderField("NAME", "second");
  EXPECT_EQ(
      WriteOrderFile(PathOf("o"), &second, FieldCrypto(), kStamp, WriteMode::kCreateNew, 0600),
      EEXIST);
  EXPECT_TRUE(second.Changed());
  Order back;
  ReadOrderFile(PathOf("o"), FieldCrypto(), &back);
  EXPECT_EQ(back.Header().Text(HeaderFieldId("NAME")), "first");
  // A path in a missing folder fails with ENOENT.
  EXPECT_EQ(WriteOrderFile(PathOf("nofolder/o"), &second, FieldCrypto(), kStamp,
                           WriteMode::kReplace, 0600),
            ENOENT);
  // No temporary files are left behind.
  int files = 0;
  // Only "o" remains, so neither failed write left a temporary file behind.
  for (auto& e : std::filesystem::directory_iterator(folder_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(OrderFileTest, KilledWriterNeverLeavesAHalfWrittenCart) {
  Order order;
  LineItem item;
  item.SetSku("K");
  item.SetText(0, std::string(4000, 'k'));
  // 300 items of 4000 bytes make each write about 1.2 MB, long enough for a kill to land inside
  // one.
  for (int i = 0; i < 300; ++i) order.AddItem(item);
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(WriteOrderFile(PathOf("k"), &order, FieldCrypto(), kStamp, WriteMode::kReplace, 0600),
            0);
  // Kills land anywhere in a write: up to two writes' time after the first.
  auto write = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(20261213);
  // Delays range from zero to two measured write times plus a millisecond.
  std::uniform_int_distribution<long> delayMicros(0, 2 * write.count() + 1000);
  for (int round = 0; round < 40; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child rewrites the same file in a loop and sends one byte after each finished write. It
    // exits with status 3 on any failure, which the parent then reports as not signalled.
    if (child == 0) {
      // Reports each finished write, until it is killed.
      close(pipeFds[0]);
      for (;;) {
        int error =
            WriteOrderFile(PathOf("k"), &order, FieldCrypto(), kStamp, WriteMode::kReplace, 0600);
        if (error != 0 || ::write(pipeFds[1], "w", 1) != 1) _exit(3);
      }
    }
    close(pipeFds[1]);
    char first = 0;
    // Waiting for the first byte guarantees one complete write exists before any kill.
    ASSERT_EQ(read(pipeFds[0], &first, 1), 1) << "round " << round;
    usleep(static_cast<useconds_t>(delayMicros(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed with " << WEXITSTATUS(status);
    Order back;
    // Wherever the kill landed, the file must read as the full 300-item cart and never as a
    // partial one.
    ASSERT_EQ(ReadOrderFile(PathOf("k"), FieldCrypto(), &back).status, OrderReadStatus::kOk)
        << "round " << round;
    ASSERT_EQ(back.Items().size(), 300u) << "round " << round;
  }
}

// A version written with leading zeros beyond the size the header keeps
// ("0000001" kept as "00000") is refused at once, never read and then
// written back as a file that no longer reads; found by fuzzing.
TEST_F(OrderFileTest, AVersionTooLongToKeepIsRefused) {
  Order order;
  // Version "0000001" plus 69 tabs gives 70 fields, the count of the smallest version group, so
  // the field count is not what refuses it.
  std::string text = "H\t0000001" + std::string(69, '\t') + "\n";
  EXPECT_EQ(ParseOrderText(text, FieldCrypto(), &order).status, OrderReadStatus::kNotCartFile);
}
