/*
 * Checks formatText, the printf-style formatter behind the messages: the conversions and flags
 * they use, the cut at a given capacity, and how malformed specifiers print. It writes at most
 * capacity-1 characters plus a terminator and returns the count written.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "core/format.h"

TEST(Format, ConversionsTheMessagesUse) {
  struct Case {
    const char* want;
    const char* got;
  };
  char b[16][64];
  int i = 0;
  formatText(b[i++], 64, "%d|%d|%i", 42, -7, 0);
  formatText(b[i++], 64, "%u", 4294967295u);
  formatText(b[i++], 64, "%x|%X|%lx", 0xBEEFu, 0xBEEFu, 0xC0000005u);
  // A width is only a minimum: %02x of 0x1FF still prints all three digits, 1ff.
  formatText(b[i++], 64, "%08lx|%04x|%02x", 0x1234u, 0xAu, 0x1FFu);
  formatText(b[i++], 64, "%+d|%+d|% d", 5, -5, 5);
  // %05d of -42 pads after the sign to a total width of five, giving -0042.
  formatText(b[i++], 64, "[%5d][%-5d][%05d]", 42, 42, -42);
  formatText(b[i++], 64, "[%s][%6s][%-6s][%.2s]", "ab", "ab", "ab", "abcdef");
  formatText(b[i++], 64, "%c%c|100%%", 'M', '0' + 3);
  formatText(b[i++], 64, "%s", (const char*)nullptr);
  formatText(b[i++], 64, "%016llx|%lld", 0x123456789ABCDEFull, -5000000000ll);
  formatText(b[i++], 64, "[%*d][%.3d][%#x]", 4, 7, 7, 255u);
  formatText(b[i++], 64, "%d", (int)0x80000000u);
  const Case cases[] = {
      {"42|-7|0", b[0]},
      {"4294967295", b[1]},
      {"beef|BEEF|c0000005", b[2]},
      {"00001234|000a|1ff", b[3]},
      {"+5|-5| 5", b[4]},
      {"[   42][42   ][-0042]", b[5]},
      {"[ab][    ab][ab    ][ab]", b[6]},
      {"M3|100%", b[7]},
      {"(null)", b[8]},
      {"0123456789abcdef|-5000000000", b[9]},
      {"[   7][007][0xff]", b[10]},
      {"-2147483648", b[11]},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.want, c.got);
}

TEST(Format, CutsAtCapacityAndNeverWritesPastIt) {
  char buf[8];
  memset(buf, 'Z', sizeof buf);
  // The full text, abcdef-12345, would be twelve characters; capacity 5 keeps four plus the
  // terminator, and the return is 4, the count written rather than the count wanted.
  int n = formatText(buf, 5, "%s-%d", "abcdef", 12345);
  EXPECT_EQ(4, n);
  EXPECT_STREQ("abcd", buf);
  EXPECT_EQ('Z', buf[5]);

  // The 512-byte message buffer keeps 511 characters.
  char big[600];
  memset(big, 'x', 599);
  big[599] = 0;
  char msg[512 + 4];
  memset(msg, 'Q', sizeof msg);
  // 599 characters into a 512-byte buffer: 511 are kept, the terminator lands at index 511, and
  // byte 512 is left untouched.
  EXPECT_EQ(511, formatText(msg, 512, "%s", big));
  EXPECT_EQ(0, msg[511]);
  EXPECT_EQ('Q', msg[512]);
}

TEST(Format, OddFormatsPrintAsTheyStand) {
  char buf[32];
  formatText(buf, sizeof buf, "50%");
  EXPECT_STREQ("50%", buf);
  // An unknown conversion is copied as it stands and takes no argument, so the 1 goes to the %d.
  formatText(buf, sizeof buf, "%q%d", 1);
  EXPECT_STREQ("%q1", buf);
}
