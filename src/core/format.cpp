/*
 * Formats text in the printf manner. formatTextV walks the format once and parses each
 * conversion's flags, width, precision and size letters. It writes through Out, which counts every
 * character but stores only those that fit before the terminator. Integers are built as reversed
 * digits, then laid out as padding, sign or prefix, zeros and digits.
 */
#include "core/format.h"

#include <stdint.h>

namespace {

struct Out {
  char* buf;
  size_t cap;
  size_t len;
  void put(char c) {
    // One byte is kept for the NUL, and len goes on counting past cap so that the end can tell the
    // text was cut.
    if (len + 1 < cap) buf[len] = c;
    len++;
  }
  // A count of zero or less writes nothing, so a width smaller than the text adds no padding.
  void repeat(char c, int n) {
    while (n-- > 0) put(c);
  }
};

}  // namespace

int formatTextV(char* buf, size_t cap, const char* fmt, va_list args) {
  Out o{buf, cap, 0};
  for (const char* p = fmt; *p; p++) {
    if (*p != '%') {
      o.put(*p);
      continue;
    }
    const char* start = p++;
    bool left = false, zero = false, plus = false, space = false, alt = false;
    for (;; p++) {
      if (*p == '-') left = true;
      else if (*p == '0') zero = true;
      else if (*p == '+') plus = true;
      else if (*p == ' ') space = true;
      else if (*p == '#') alt = true;
      else break;
    }
    int width = 0;
    if (*p == '*') {
      width = va_arg(args, int);
      // A negative * width means left-justify, as the - flag does.
      if (width < 0) {
        left = true;
        width = -width;
      }
      p++;
    } else {
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    int precision = -1;
    if (*p == '.') {
      p++;
      precision = 0;
      if (*p == '*') {
        // A negative * precision counts as none, because later tests read precision < 0 as unset.
        precision = va_arg(args, int);
        p++;
      } else {
        while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
      }
    }
    int longs = 0;
    while (*p == 'l' || *p == 'h') {
      // Only two or more l letters widen the argument to 64 bits; a single l or any h changes
      // nothing.
      if (*p == 'l') longs++;
      p++;
    }
    char conv = *p;
    if (conv == 0) {  // a lone % at the end prints as it stands
      for (const char* q = start; q < p; q++) o.put(*q);
      break;
    }
    char digits[32];
    int n = 0;
    const char* prefix = "";
    switch (conv) {
      case '%':
        o.put('%');
        continue;
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        if (!left) o.repeat(' ', width - 1);
        o.put(c);
        if (left) o.repeat(' ', width - 1);
        continue;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "(null)";
        int len = 0;
        while (s[len] && (precision < 0 || len < precision)) len++;
        if (!left) o.repeat(' ', width - len);
        for (int i = 0; i < len; i++) o.put(s[i]);
        if (left) o.repeat(' ', width - len);
        continue;
      }
      case 'd':
      case 'i': {
        int64_t v = longs >= 2 ? va_arg(args, long long) : va_arg(args, int);
        // Negating in unsigned arithmetic also converts the lowest 64-bit value, which has no
        // positive int64 counterpart.
        uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        // Digits are stored least significant first and written back in reverse; do-while gives
        // the value 0 one digit.
        do digits[n++] = char('0' + u % 10); while (u /= 10);
        prefix = v < 0 ? "-" : plus ? "+" : space ? " " : "";
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint64_t u = longs >= 2 ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
        if (conv == 'u') {
          do digits[n++] = char('0' + u % 10); while (u /= 10);
        } else {
          const char* hex = conv == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
          if (alt && u) prefix = conv == 'x' ? "0x" : "0X";
          do digits[n++] = hex[u & 15]; while (u >>= 4);
        }
        break;
      }
      default:  // unknown conversion: print it as it stands
        for (const char* q = start; q <= p; q++) o.put(*q);
        continue;
    }
    // An explicit zero precision prints no digits for the value 0; a sign or prefix still applies.
    if (precision == 0 && n == 1 && digits[0] == '0') n = 0;
    int zeros = precision > n ? precision - n : 0;
    int prefixLen = 0;
    while (prefix[prefixLen]) prefixLen++;
    int body = prefixLen + zeros + n;
    // Zero fill applies only to right-justified text without a precision, e.g. %05d with -42: body
    // 3 grows to 5 with zeros 2, giving -0042.
    if (zero && !left && precision < 0 && width > body) {
      zeros += width - body;
      body = width;
    }
    if (!left) o.repeat(' ', width - body);
    for (int i = 0; i < prefixLen; i++) o.put(prefix[i]);
    o.repeat('0', zeros);
    while (n > 0) o.put(digits[--n]);
    if (left) o.repeat(' ', width - body);
  }
  // The NUL goes at len, or at cap - 1 when the text was cut; cap 0 leaves buf untouched.
  if (cap) buf[o.len < cap ? o.len : cap - 1] = 0;
  return static_cast<int>(o.len < cap ? o.len : (cap ? cap - 1 : 0));
}

int formatText(char* buf, size_t cap, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = formatTextV(buf, cap, fmt, args);
  va_end(args);
  return n;
}
