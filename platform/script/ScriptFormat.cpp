// Text conversions of values: numbers, Delphi-style Format and UTF-8 helpers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ScriptInterpreter.h"
#include "ScriptLibrary.h"
#include "ScriptText.h"

namespace vscript {

// Reads at most the first four bytes, which hold any one UTF-8 character, converts them to UTF-16
// and joins a high and a low surrogate into one code point; an empty string gives 0. Example: the
// bytes F0 9F 98 80 become D83D DE00, and 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
uint32_t firstCodePoint(const std::string& s) {
  // a surrogate pair gives its whole code point, like Ord does
  std::u16string u = toUtf16(s.substr(0, 4));
  if (u.empty()) return 0;
  if (u[0] >= 0xD800 && u[0] < 0xDC00 && u.size() > 1 && u[1] >= 0xDC00 && u[1] < 0xE000)
    return 0x10000 + ((u[0] - 0xD800u) << 10) + (u[1] - 0xDC00u);
  return u[0];
}

// Shortest text of a double: NaN and the infinities get fixed words, zero (negative zero too, as
// it compares equal) gives "0", and anything else goes through %.15G, with trailing zeros and a
// bare point cut from the mantissa. Example: 1e20 prints as "1E+20" and becomes "1E20"; 1.5e-7
// prints as "1.5E-07" and becomes "1.5E-7".
std::string floatToStr(double d) {
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
  if (d == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", d);
  std::string s = buf;
  size_t e = s.find('E');
  std::string mant = e == std::string::npos ? s : s.substr(0, e);
  std::string ex = e == std::string::npos ? "" : s.substr(e + 1);
  if (mant.find('.') != std::string::npos) {
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
  }
  if (ex.empty()) return mant;
  // Delphi writes exponents without "+" and leading zeros
  bool neg = ex[0] == '-';
  size_t k = (ex[0] == '-' || ex[0] == '+') ? 1 : 0;
  while (k + 1 < ex.size() && ex[k] == '0') ++k;
  return mant + "E" + (neg ? "-" : "") + ex.substr(k);
}

// Display text of a value, through one level of Ref: booleans as True and False, Unassigned and
// Null as empty text, a nil object as "nil", JSON as its serialized form; kinds without a case
// give empty text.
std::string valueToStr(const Value& v0) {
  const Value& v = v0.t == VT::Ref ? *v0.ref : v0;
  switch (v.t) {
    case VT::Int: return std::to_string(v.i);
    case VT::Float: return floatToStr(v.f);
    case VT::Bool: return v.b ? "True" : "False";
    case VT::Str: return v.s;
    case VT::Empty: return "";
    case VT::Null: return "";
    case VT::Class: return v.cls ? std::string(v.cls ? "" : "") + "" : "";
    case VT::Obj:
      if (!v.h) return "nil";
      return v.viaInterface ? "TInterfaceSymbol" : "";
    case VT::Json: return v.h ? static_cast<const JsonObj*>(v.h.get())->toJson() : "null";
    default: return "";
  }
}

namespace {

// Integer text as scripts write it: surrounding whitespace trimmed, one optional sign, then
// decimal digits, or hexadecimal digits after "$" or "0x". Empty text, a lone sign or prefix, or
// any other character gives false, so "12a" and "1 2" fail. Up to 16 hex digits are taken as a
// 64-bit pattern: "$FFFFFFFFFFFFFFFF" gives -1.
bool parseInt(const std::string& s0, int64_t& out) {
  std::string s = s0;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  if (s.empty()) return false;
  bool neg = false;
  size_t k = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    k = 1;
  }
  int base = 10;
  if (k < s.size() && s[k] == '$') {
    base = 16;
    ++k;
  } else if (k + 1 < s.size() && s[k] == '0' && (s[k + 1] == 'x' || s[k + 1] == 'X')) {
    base = 16;
    k += 2;
  }
  // A sign or prefix with no digits after it, such as "-" or "$", is not a number.
  if (k >= s.size()) return false;
  uint64_t v = 0;
  for (; k < s.size(); ++k) {
    int d;
    char c = s[k];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) d = std::tolower(c) - 'a' + 10;
    else return false;
    uint64_t nv = v * base + d;
    if (base == 10 && (nv / base != v && v != 0)) return false;
    v = nv;
  }
  // The negative limit is one larger, so "-9223372036854775808" passes; 0 - v in unsigned
  // arithmetic then turns that magnitude into Low(Int64) without signed overflow.
  if (base == 10 && v > (neg ? 9223372036854775808ULL : 9223372036854775807ULL)) return false;
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace

bool strToIntChecked(const std::string& s, int64_t& out) { return parseInt(s, out); }

// Float text: a "$" hex integer is converted through parseInt; otherwise only digits, points,
// exponent letters and signs reach strtod, which must consume the whole text. Any other character
// leaves only nan, inf, +inf and -inf, in any case, so "0x10", which parseInt accepts, is refused
// here, while "1e5" gives 100000.
bool strToFloatChecked(const std::string& s0, double& out) {
  std::string s = s0;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  if (s.empty()) return false;
  int64_t iv;
  if (s[0] == '$' && parseInt(s, iv)) {
    out = static_cast<double>(iv);
    return true;
  }
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
      std::string l = s;
      for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (l == "nan") { out = std::nan(""); return true; }
      if (l == "inf" || l == "+inf") { out = INFINITY; return true; }
      if (l == "-inf") { out = -INFINITY; return true; }
      return false;
    }
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == 0;
}

// Integer value of a variant: a float is rounded with llround, half away from zero (2.5 gives 3,
// -2.5 gives -3), once NaN and magnitudes past about 9.2e18, which llround cannot represent, are
// refused; a string must parse as parseInt accepts it, and kinds without a case raise.
int64_t valueToInt(const Value& v0, const Node* at) {
  const Value& v = v0.t == VT::Ref ? *v0.ref : v0;
  switch (v.t) {
    case VT::Int: return v.i;
    case VT::Float:
      if (std::isnan(v.f) || std::fabs(v.f) > 9.2e18) throwRuntime("Invalid floating point operation", at);
      return static_cast<int64_t>(std::llround(v.f));
    case VT::Bool: return v.b ? 1 : 0;
    case VT::Empty:
    case VT::Null: return 0;
    case VT::Str: {
      int64_t r;
      if (parseInt(v.s, r)) return r;
      throwRuntime("Could not cast variant from String to Integer", at);
    }
    default: throwRuntime("Invalid variant type conversion", at);
  }
}

// Float value of a variant. A string is tried as written first; only when that fails, and it holds
// exactly one comma and no point, the comma is read as the decimal point: "3,5" gives 3.5, while
// "1,000.5" and "1,2,3" raise.
double valueToFloat(const Value& v0, const Node* at) {
  const Value& v = v0.t == VT::Ref ? *v0.ref : v0;
  switch (v.t) {
    case VT::Int: return static_cast<double>(v.i);
    case VT::Float: return v.f;
    case VT::Bool: return v.b ? 1 : 0;
    case VT::Empty:
    case VT::Null: return 0;
    case VT::Str: {
      double d;
      if (strToFloatChecked(v.s, d)) return d;
      // a decimal comma, as some locales write it
      std::string alt = v.s;
      size_t comma = alt.find(',');
      if (comma != std::string::npos && alt.find(',', comma + 1) == std::string::npos && alt.find('.') == std::string::npos) {
        alt[comma] = '.';
        if (strToFloatChecked(alt, d)) return d;
      }
      throwRuntime("\"" + v.s + "\" is not a valid floating point value", at);
    }
    default: throwRuntime("Invalid variant type conversion", at);
  }
}

// Truth of a variant: numbers when nonzero; strings when they read true, 1, t, y or yes in any
// case, every other string being false; objects, arrays and function values when they hold a heap
// object; every other kind is false.
bool valueToBool(const Value& v0) {
  const Value& v = v0.t == VT::Ref ? *v0.ref : v0;
  switch (v.t) {
    case VT::Bool: return v.b;
    case VT::Int: return v.i != 0;
    case VT::Float: return v.f != 0;
    case VT::Str: {
      std::string l = v.s;
      for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return l == "true" || l == "1" || l == "t" || l == "y" || l == "yes";
    }
    case VT::Obj:
    case VT::Arr:
    case VT::Func: return v.h != nullptr;
    default: return false;
  }
}

namespace {

// Inserts a comma before each group of three digits counted from the right: "1234567" gives
// "1,234,567" and "123" stays as it is. It expects bare digits, so the caller takes any sign off
// first.
std::string thousands(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int k = 0; k < n; ++k) {
    out += digits[k];
    int left = n - k - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

// Fixed decimals as the dialect writes them: the value's 15-digit decimal form rounded half away
// from zero (so 2.5 gives 3 and 0.125 gives 0.13, where printf would round to even).
std::string fixedHalfUp(double d, int prec) {
  char buf[64];
  // %.14e yields 15 significant digits, one before the point and fourteen after; digits gathers
  // them without the point, and intLen, the exponent plus one, is how many of them stand before
  // the decimal point.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(d));
  std::string digits(1, buf[0]);
  digits.append(buf + 2, 14);
  int intLen = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  // A value below 1 gets leading zeros so that one digit stands before the point: 0.125 prints as
  // 1.25000000000000e-01, intLen is 0, and digits becomes "0125000000000000" with intLen 1.
  if (intLen < 1) {
    digits.insert(0, static_cast<size_t>(1 - intLen), '0');
    intLen = 1;
  }
  const size_t keep = static_cast<size_t>(intLen + prec);
  if (keep < digits.size()) {
    // Rounds on the first dropped digit and carries through nines; a carry out of the first digit
    // prepends a 1 and lengthens the integer part. Example: 9.995 at two decimals keeps "999",
    // sees '5', and the carry gives "1000" with intLen 2, so the text is "10.00".
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    for (size_t k = keep; up && k-- > 0;) {
      if (digits[k] == '9') {
        digits[k] = '0';
        if (k == 0) {
          digits.insert(0, 1, '1');
          ++intLen;
        }
      } else {
        ++digits[k];
        break;
      }
    }
  } else {
    // More decimals than the 15 significant digits provide: zeros fill the rest.
    digits.append(keep - digits.size(), '0');
  }
  std::string ip = digits.substr(0, static_cast<size_t>(intLen));
  while (ip.size() > 1 && ip[0] == '0') ip.erase(0, 1);
  std::string out = ip;
  if (prec > 0) out += "." + digits.substr(static_cast<size_t>(intLen));
  // The sign is added only when a nonzero digit survives, so -0.001 at two decimals gives "0.00"
  // rather than "-0.00".
  if (d < 0 && out.find_first_of("123456789") != std::string::npos) out = "-" + out;
  return out;
}

// Exponent form with prec significant digits, so printf gets prec - 1 decimals; the exponent keeps
// its sign and is padded to three digits. Example: 12345.678 at 3 prints "1.23E+04" and becomes
// "1.23E+004". Text without an E, such as NAN or INF, is returned as printf wrote it.
std::string expFormat(double d, int prec) {
  // Delphi: mantissa with prec significant digits, exponent sign and at least 3 digits
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*E", std::max(0, prec - 1), d);
  std::string s = buf;
  size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string ex = s.substr(e + 1);
  char sign = ex[0];
  std::string digits = ex.substr(1);
  while (digits.size() < 3) digits = "0" + digits;
  return s.substr(0, e) + "E" + sign + digits;
}

}  // namespace

// Delphi-style Format: literal text is copied, "%%" gives one percent sign, and each specification
// consumes the next argument unless an index moves the position. Any mismatch, a missing argument
// or an unknown type letter throws through bad, as EDelphi at the node's position, and no partial
// result is returned.
std::string formatValues(const std::string& fmt, const std::vector<Value>& args, const Node* at) {
  std::string out;
  size_t argi = 0;
  auto bad = [&]() -> void {
    ScriptRaise r;
    r.message = "Format '" + fmt + "' invalid or incompatible with argument";
    r.className = "EDelphi";
    if (at) {
      r.line = at->line;
      r.col = at->col;
      r.file = at->file;
    }
    throw r;
  };
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    // [index:][-][width][.prec]type
    auto readNum = [&](int& v) -> bool {
      // widths and precisions are capped so a format never asks for gigabytes
      if (j < fmt.size() && fmt[j] == '*') {
        // A "*" takes the width or precision from the next argument, clamped to plus or minus
        // 10000; with no argument left the format is invalid.
        if (argi >= args.size()) bad();
        v = static_cast<int>(std::clamp<int64_t>(valueToInt(args[argi++], at), -10000, 10000));
        ++j;
        return true;
      }
      size_t s = j;
      v = 0;
      while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) v = std::min(10000, v * 10 + (fmt[j++] - '0'));
      return j > s;
    };
    {
      // an argument index "n:" moves to that argument
      size_t k = j;
      size_t num = 0;
      while (k < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[k]))) num = std::min<size_t>(1u << 20, num * 10 + static_cast<size_t>(fmt[k++] - '0'));
      // An index sets the argument position absolutely and later specifications continue after it:
      // with the arguments 'a', 'b', 'c', "%1:s %s" gives "b c".
      if (k > j && k < fmt.size() && fmt[k] == ':') {
        argi = num;
        j = k + 1;
      }
    }
    bool left = false;
    if (j < fmt.size() && fmt[j] == '-') {
      left = true;
      ++j;
    }
    int width = -1, prec = -1;
    int w;
    if (readNum(w)) width = w;
    if (j < fmt.size() && fmt[j] == '.') {
      ++j;
      int pr;
      if (readNum(pr)) prec = pr;
      else prec = 0;
    }
    // A format ending right after "%" or its modifiers is invalid.
    if (j >= fmt.size()) bad();
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[j])));
    if (argi >= args.size()) bad();
    const Value& a = args[argi].t == VT::Ref ? *args[argi].ref : args[argi];
    ++argi;
    std::string piece;
    switch (type) {
      case 'd':
      case 'u': {
        // Only integers, booleans and Unassigned pass, so a float argument to %d is invalid. The
        // magnitude is taken in unsigned arithmetic so Low(Int64) prints, and a precision
        // zero-pads the digits after the sign: "%.4d" of -5 gives "-0005".
        if (a.t != VT::Int && a.t != VT::Bool && a.t != VT::Empty) bad();
        int64_t v = valueToInt(a, at);
        std::string digits = std::to_string(v < 0 ? -(v + 1) + static_cast<uint64_t>(1) : static_cast<uint64_t>(v));
        if (prec > 0)
          while (static_cast<int>(digits.size()) < prec) digits = "0" + digits;
        piece = (v < 0 ? "-" : "") + digits;
        break;
      }
      // Upper-case hex of the 64-bit two's complement pattern: -1 gives "FFFFFFFFFFFFFFFF"; a
      // precision pads with leading zeros.
      case 'x': {
        if (a.t != VT::Int) bad();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(a.i));
        piece = buf;
        if (prec > 0)
          while (static_cast<int>(piece.size()) < prec) piece = "0" + piece;
        break;
      }
      case 'f':
      case 'n':
      case 'm': {
        if (!a.isNumber()) bad();
        double d = a.asFloat();
        if (std::isnan(d) || std::isinf(d)) {
          piece = floatToStr(d);
          break;
        }
        // Two decimals by default, at most 60; n and m then group the integer part with commas, so
        // "%n" of 1234567.891 gives "1,234,567.89".
        piece = fixedHalfUp(d, prec < 0 ? 2 : std::min(prec, 60));
        if (type != 'f') {
          bool neg = piece[0] == '-';
          std::string body = neg ? piece.substr(1) : piece;
          size_t dot = body.find('.');
          std::string ip = dot == std::string::npos ? body : body.substr(0, dot);
          std::string fp = dot == std::string::npos ? "" : body.substr(dot);
          piece = (neg ? "-" : "") + thousands(ip) + fp;
        }
        break;
      }
      case 'e': {
        if (!a.isNumber()) bad();
        // Fifteen significant digits by default: "%e" of 1 gives "1.00000000000000E+000".
        piece = expFormat(a.asFloat(), prec < 0 ? 15 : prec);
        break;
      }
      case 'g': {
        if (!a.isNumber()) bad();
        double d = a.asFloat();
        // Without a precision, g gives the same text as floatToStr; with one, printf %G with 1 to
        // 60 significant digits.
        if (prec < 0) {
          piece = floatToStr(d);
        } else {
          char buf[512];
          std::snprintf(buf, sizeof buf, "%.*G", std::clamp(prec, 1, 60), d);
          piece = buf;
        }
        break;
      }
      case 's': {
        if (a.t == VT::Str) piece = a.s;
        else if (a.t == VT::Empty) piece = "";
        else if (a.t == VT::Int || a.t == VT::Float || a.t == VT::Bool) piece = valueToStr(a);
        else bad();
        // A precision cuts the text to that many bytes.
        if (prec >= 0 && static_cast<int>(piece.size()) > prec) piece = piece.substr(0, static_cast<size_t>(prec));
        break;
      }
      case 'p': {
        char buf[32];
        // Sixteen hex digits of an integer argument; any other kind prints as zero.
        std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(a.t == VT::Int ? a.i : 0));
        piece = buf;
        break;
      }
      default: bad();
    }
    // The width is measured with utf16Length; a "-" flag puts the padding on the right.
    if (width > 0 && utf16Length(piece) < width) {
      std::string pad(static_cast<size_t>(width - utf16Length(piece)), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
    // j stands on the type letter; the loop's ++i steps past it.
    i = j;
  }
  return out;
}

}  // namespace vscript
