/*
 * Defines the built-in routines a script can call. Each entry pairs a script-language declaration
 * with a C++ lambda, and the lambda works the same way: it reads its arguments through NativeArgs,
 * which converts them on demand, writes a.result or a var parameter through setVar, and reports
 * errors by throwing a runtime error or a ScriptRaise of a named class. Helpers in the anonymous
 * namespace do the shared work: UTF-16-aware slicing, Delphi-style number formatting and parsing,
 * a seeded generator kept in the run context, and file access that charges memory and watches the
 * cancel flag. makeDecls builds the table, and libraryDecls appends the date and time routines
 * once and hands back that same vector on every call.
 */
#include "ScriptLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "ScriptInterpreter.h"
#include "ScriptRegularFile.h"
#include "ScriptText.h"
#include "ScriptUnicode.h"
#include "WholeFileWrite.h"

namespace vscript {

// Text-to-number parsers used by the conversion routines below; a false result is turned into
// EConvertError, a default value or a False result, depending on the routine.
bool strToIntChecked(const std::string& s, int64_t& out);
bool strToFloatChecked(const std::string& s, double& out);

// Each accessor converts argument k with the shared value helpers and passes a.at, so a conversion
// error points at the call in the script.
int64_t NativeArgs::i(int k) { return valueToInt(arg(k), at); }
double NativeArgs::f(int k) { return valueToFloat(arg(k), at); }
// Unlike the other accessors, s() overwrites a non-string argument with its string form in place.
// The returned reference therefore lives as long as the argument slot, and a later s(k) on the
// same slot does not convert again.
const std::string& NativeArgs::s(int k) {
  Value& v = arg(k);
  if (v.t != VT::Str) {
    v = Value::fromStr(valueToStr(v));
  }
  return v.s;
}
bool NativeArgs::b(int k) { return valueToBool(arg(k)); }
// Raises a plain runtime error at the call's position. raiseClass below is used instead where the
// script should see an exception of a named class, such as EConvertError.
void NativeArgs::fail(const std::string& msg) const { throwRuntime(msg, at); }

namespace {

namespace fs = std::filesystem;

// Throws a ScriptRaise carrying the class name and the message. When the call has no position
// (a.at is null), line, column and file keep their default values.
void raiseClass(NativeArgs& a, const std::string& cls, const std::string& msg) {
  ScriptRaise r;
  r.message = msg;
  r.className = cls;
  if (a.at) {
    r.line = a.at->line;
    r.col = a.at->col;
    r.file = a.at->file;
  }
  throw r;
}

// Wraps the strings in a new ArrayObj held by the returned Value, one string element per item, in
// order.
Value strArray(const std::vector<std::string>& items) {
  auto arr = std::make_shared<ArrayObj>();
  for (const auto& s : items) arr->items.push_back(Value::fromStr(s));
  Value v;
  v.t = VT::Arr;
  v.h = std::move(arr);
  return v;
}

// upper and lower go through the Unicode case tables. asciiUpper and asciiLower change each byte
// on its own with toupper and tolower.
std::string upper(const std::string& s) { return unicodeUpper(s); }
std::string lower(const std::string& s) { return unicodeLower(s); }
std::string asciiUpper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string asciiLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Every byte up to and including space counts as blank, so tabs, newlines and other control
// characters are trimmed as well. Bytes of 128 and above never are, so UTF-8 text is left whole.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
// Skips leading blanks only: "  a " becomes "a ".
std::string trimL(const std::string& s) {
  size_t k = 0;
  while (k < s.size() && isBlank(s[k])) ++k;
  return s.substr(k);
}
std::string trimR(const std::string& s) {
  size_t k = s.size();
  while (k > 0 && isBlank(s[k - 1])) --k;
  return s.substr(0, k);
}

// Copy with Delphi's forgiving bounds.
std::string copyStr(const std::string& s, int64_t from, int64_t count) { return utf16Copy(s, from, count); }

// Positions and lengths in these helpers are counted in UTF-16 code units, so a character outside
// the BMP counts as two.
int64_t posEx(const std::string& sub, const std::string& s, int64_t offset) { return utf16Pos(sub, s, offset); }

int64_t len16(const std::string& s) { return utf16Length(s); }

// Replaces every occurrence of from. With ignoreCase, the search runs on lowered copies while the
// pieces copied out come from the original s, so text between matches keeps its case:
// replaceAll("AbcABC", "abc", "x", true) gives "xx".
std::string replaceAll(const std::string& s, const std::string& from, const std::string& to, bool ignoreCase = false) {
  // An empty pattern would match at the same place forever, so the text comes back unchanged.
  if (from.empty()) return s;
  std::string out;
  std::string hay = ignoreCase ? lower(s) : s;
  std::string needle = ignoreCase ? lower(from) : from;
  size_t p = 0;
  for (;;) {
    size_t q = hay.find(needle, p);
    if (q == std::string::npos) break;
    out.append(s, p, q - p);
    out += to;
    // The search resumes after the match, so inserted text is never scanned again:
    // replaceAll("aa", "a", "aa") gives "aaaa" and then stops.
    p = q + from.size();
  }
  out.append(s, p, std::string::npos);
  return out;
}

// Random numbers: splitmix64 over the run's seed, so a seed always gives the same run and
// RandSeed reads back what SetRandSeed stored.
uint64_t nextRand(Ctx& c) {
  // randSeed is the whole generator state. Each call first adds a fixed odd step and then mixes
  // the result, so storing a seed restarts exactly the same sequence.
  uint64_t z = (c.randSeed += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
// Keeps the top 53 bits and scales them by 1 over 2 to the 53rd. The result is a double in [0, 1)
// that is exactly representable, and 1.0 is never returned.
double randFloat(Ctx& c) { return static_cast<double>(nextRand(c) >> 11) * (1.0 / 9007199254740992.0); }

// In the default round-to-nearest mode, nearbyint sends ties to the even neighbour: 2.5 gives 2,
// 3.5 gives 4 and -2.5 gives -2.
double roundHalfEven(double d) { return std::nearbyint(d); }

constexpr double kUnixEpoch = 25569.0;  // TDateTime of 1970-01-01

// Returns the file's modification time as a TDateTime in local time, or 0 with ok false when stat
// fails (a missing file, for one).
double fileTime(const std::string& path, bool& ok) {
  struct stat st;
  ok = ::stat(path.c_str(), &st) == 0;
  if (!ok) return 0;
  time_t t = st.st_mtime;
  struct tm lt;
  // The zone offset is added before dividing by the seconds in a day. For example, t = 86400 at
  // UTC+1 gives (86400 + 3600) / 86400 + 25569 = 25570.0417.
  localtime_r(&t, &lt);
  return static_cast<double>(t + lt.tm_gmtoff) / 86400.0 + kUnixEpoch;
}

bool wildcardMatch(const char* pat, const char* s) {
  if (*pat == 0) return *s == 0;
  // A "*" first tries to match nothing, then consumes one byte of s and tries again with the same
  // "*".
  if (*pat == '*') return wildcardMatch(pat + 1, s) || (*s && wildcardMatch(pat, s + 1));
  if (*s == 0) return false;
  if (*pat == '?' || *pat == *s) return wildcardMatch(pat + 1, s + 1);
  return false;
}

// Follows a reference first, then returns a copy of the elements. Any value that is not an array
// gives an empty vector.
std::vector<Value> arrayItems(Value& v) {
  Value& d = v.deref();
  if (d.t == VT::Arr && d.h) return static_cast<ArrayObj*>(d.h.get())->items;
  return {};
}

// Builds the digits lowest first, pads with '0' up to digits, then reverses. For example,
// intToBase(255, 16, 4) builds "FF", pads it to "FF00" and returns "00FF". Zero still yields "0"
// because the loop body runs once.
std::string intToBase(uint64_t v, int base, int digits, bool lowerCase = false) {
  std::string s;
  do {
    int d = static_cast<int>(v % base);
    s += static_cast<char>(d < 10 ? '0' + d : (lowerCase ? 'a' : 'A') + d - 10);
    v /= base;
  } while (v);
  while (static_cast<int>(s.size()) < digits) s += '0';
  std::reverse(s.begin(), s.end());
  return s;
}

// Parses an optional sign followed by digits of the given base, in either case. It returns false
// on an empty string, a base outside 2..36, a bad digit, or a value outside the signed 64-bit
// range.
bool strToIntBase(const std::string& s, int64_t base, int64_t& out) {
  if (base < 2 || base > 36 || s.empty()) return false;
  size_t k = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    k = 1;
  }
  // A sign with no digits after it, such as "-", is rejected.
  if (k >= s.size()) return false;
  uint64_t v = 0;
  for (; k < s.size(); ++k) {
    int c = std::tolower(static_cast<unsigned char>(s[k]));
    // Anything that is neither a letter nor a digit maps to 99, which no allowed base accepts, so
    // it fails the next test.
    int d = std::isdigit(c) ? c - '0' : std::isalpha(c) ? c - 'a' + 10 : 99;
    if (d >= base) return false;
    // past the 64-bit range is an error, not a wrapped value
    const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    // Checks before multiplying. The negative limit is one greater, so "-9223372036854775808"
    // parses while "9223372036854775808" fails.
    if (v > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  // Negates in unsigned arithmetic, so a magnitude of 2^63 becomes the lowest Int64 without signed
  // overflow.
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// Delphi's FormatFloat: sections "pos;neg;zero", 0 and # digits, "." "," "%" and E+00.
std::string formatFloat(const std::string& fmt, double v) {
  // NaN and infinities never reach the pattern; they always give these fixed words.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  std::vector<std::string> sections;
  {
    // Splits the format at ';' outside quotes into at most positive, negative and zero sections.
    // The quote characters are kept here and removed later by lit.
    std::string cur;
    char quote = 0;
    for (char c : fmt) {
      if (quote) {
        if (c == quote) quote = 0;
        cur += c;
      } else if (c == '"' || c == '\'') {
        quote = c;
        cur += c;
      } else if (c == ';') {
        sections.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    sections.push_back(cur);
  }
  std::string sec = sections[0];
  bool neg = v < 0;
  bool signInSection = false;
  // Zero uses the third section when there is one. A negative value uses a non-empty second
  // section, which then supplies its own sign: "0;(0)" with -5 gives "(5)".
  if (v == 0 && sections.size() >= 3) sec = sections[2];
  else if (neg && sections.size() >= 2 && !sections[1].empty()) {
    sec = sections[1];
    signInSection = true;
  }
  // Formatting works on the magnitude. A minus sign is added at the end only when no negative
  // section was chosen.
  double x = std::fabs(v);
  // split into literal prefix, number pattern, literal suffix
  size_t first = sec.find_first_of("0#"), last = sec.find_last_of("0#");
  // A section with no '0' or '#' placeholder is returned exactly as written, quotes included.
  if (first == std::string::npos) return sec;
  std::string prefix, suffix, pat = sec.substr(first, last - first + 1);
  // Drops quote characters and keeps what they enclose, so "'Total: '0" prints Total: followed by
  // the number.
  auto lit = [](const std::string& t) {
    std::string o;
    char quote = 0;
    for (char c : t) {
      if (quote) {
        if (c == quote) quote = 0;
        else o += c;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else {
        o += c;
      }
    }
    return o;
  };
  prefix = lit(sec.substr(0, first));
  // The suffix is everything after the last placeholder. It may still begin with an exponent
  // marker that had no digits of its own.
  suffix = sec.substr(last + 1);
  size_t epos = pat.find_first_of("Ee");
  std::string expPart;
  if (epos == std::string::npos) {
    // An E in the suffix counts as an exponent only when a sign follows it. Its zeros set the
    // exponent width, and the text after them stays as literal suffix.
    size_t e2 = suffix.find_first_of("Ee");
    if (e2 != std::string::npos && e2 + 1 < suffix.size() && (suffix[e2 + 1] == '+' || suffix[e2 + 1] == '-')) {
      pat += suffix.substr(0, e2);
      expPart = suffix.substr(e2);
      size_t k = 2;
      while (k < expPart.size() && expPart[k] == '0') ++k;
      suffix = expPart.substr(k);
      expPart = expPart.substr(0, k);
    }
  } else {
    expPart = pat.substr(epos);
    pat = pat.substr(0, epos);
  }
  suffix = lit(suffix);
  size_t dot = pat.find('.');
  std::string ip = dot == std::string::npos ? pat : pat.substr(0, dot);
  std::string fp = dot == std::string::npos ? "" : pat.substr(dot + 1);
  bool groups = ip.find(',') != std::string::npos;
  // For "#,##0.0#": ip is "#,##0", so minInt is 1; fp is "0#", so maxDec is 2 and minDec is 1
  // (only the leading zeros of the decimals are required).
  int minInt = static_cast<int>(std::count(ip.begin(), ip.end(), '0'));
  int maxDec = static_cast<int>(std::count(fp.begin(), fp.end(), '0') + std::count(fp.begin(), fp.end(), '#'));
  int minDec = 0;
  for (char c : fp) {
    if (c == '0') ++minDec;
    else break;
  }
  int exponent = 0;
  // Scales the value so that as many digits as the integer pattern has placeholders stand before
  // the point. For "0.00E+00" and 12345: floor(log10) is 4 and there is one integer placeholder,
  // so x becomes 1.2345, which prints as 1.23E+04.
  if (!expPart.empty() && x != 0) {
    exponent = static_cast<int>(std::floor(std::log10(x)));
    int intDigits = std::max(1, static_cast<int>(ip.size() - std::count(ip.begin(), ip.end(), ',')));
    exponent -= intDigits - 1;
    x /= std::pow(10.0, exponent);
  }
  // round on the 15-digit decimal value, half away from zero
  char buf[512];
  // Rounds on the value written with 15 significant digits, and the 1e-9 nudge is added, so binary
  // error does not push a tie down: 1.005 with "0.00" prints 1.01 rather than 1.00.
  std::snprintf(buf, sizeof buf, "%.15g", x);
  double x15 = std::strtod(buf, nullptr);
  double scale = std::pow(10.0, maxDec);
  double r = std::floor(x15 * scale + 0.5 + 1e-9);
  std::snprintf(buf, sizeof buf, "%.*f", maxDec, r / scale);
  std::string num = buf;
  std::string intPart = num.substr(0, num.find('.'));
  std::string decPart = num.find('.') == std::string::npos ? "" : num.substr(num.find('.') + 1);
  while (static_cast<int>(decPart.size()) > minDec && decPart.back() == '0') decPart.pop_back();
  // With no '0' before the point, a zero integer part disappears: "#.##" with 0.5 gives ".5".
  if (intPart == "0" && minInt == 0) intPart.clear();
  while (static_cast<int>(intPart.size()) < minInt) intPart = "0" + intPart;
  // Inserts a comma before every group of three digits counted from the right: "1234" becomes
  // "1,234". With "#,##0.00", 1234.5 gives "1,234.50".
  if (groups && intPart.size() > 3) {
    std::string g;
    int n = static_cast<int>(intPart.size());
    for (int k = 0; k < n; ++k) {
      g += intPart[k];
      if ((n - k - 1) % 3 == 0 && k + 1 < n) g += ',';
    }
    intPart = g;
  }
  std::string out = intPart;
  if (!decPart.empty()) out += "." + decPart;
  if (!expPart.empty()) {
    // "E+" always writes the exponent's sign; "E-" writes it only for negative exponents. The
    // zeros after the sign set the minimum exponent width.
    bool always = expPart.size() > 1 && expPart[1] == '+';
    int expDigits = static_cast<int>(expPart.size()) - 2;
    std::string ed = std::to_string(std::abs(exponent));
    while (static_cast<int>(ed.size()) < expDigits) ed = "0" + ed;
    out += std::string(1, expPart[0]) + (exponent < 0 ? "-" : always ? "+" : "") + ed;
  }
  // The minus sign depends on the rounded value, so -0.001 with "0.00" gives "0.00" and not
  // "-0.00".
  if (neg && !signInSection && r != 0) out = "-" + out;
  return prefix + out + suffix;
}

// The mask of a bit of a 64-bit integer; a bit outside 0..63 is an error, not a silent zero.
uint64_t bitMask(NativeArgs& a, int64_t bit) {
  // Fails before shifting, so the shift count always stays within 0..63 and the shift is never
  // undefined.
  if (bit < 0 || bit > 63) a.fail("Bit index " + std::to_string(bit) + " out of range 0..63");
  return uint64_t{1} << bit;
}

// The elements of an array argument, read in place.
const std::vector<Value>& arrayRef(NativeArgs& a, int k) {
  // Unlike arrayItems, this neither copies the elements nor follows a reference. Any argument that
  // is not an array reads as the shared empty vector.
  static const std::vector<Value> none;
  Value& v = a.arg(k);
  return v.t == VT::Arr && v.h ? static_cast<ArrayObj*>(v.h.get())->items : none;
}

// Does no bounds checks of its own; both callers check that the offsets plus n fit inside each
// vector.
double dotProduct(const std::vector<Value>& x, size_t ox, const std::vector<Value>& y, size_t oy, size_t n) {
  double sum = 0;
  for (size_t k = 0; k < n; ++k) sum += x[ox + k].asFloat() * y[oy + k].asFloat();
  return sum;
}

// A var argument arrives as a reference, so the value is written through to the caller's variable.
// Otherwise only the local argument slot changes.
void setVar(NativeArgs& a, int k, Value v) {
  Value& slot = a.args[k];
  if (slot.t == VT::Ref) storeValue(*slot.ref, std::move(v));
  else slot = std::move(v);
}

// The file functions stay within the run's limits: only a regular file is read (a device or a FIFO
// may never end, or never answer), in pieces that count against the memory limit and stop with
// the run.
std::string readFile(NativeArgs& a, const std::string& path) {
  // A FIFO, a device or a directory is turned away by openRegularFile with "Not a regular file",
  // and the path is added to that message.
  std::string error;
  const int fd = openRegularFile(path, O_RDONLY, error);
  if (fd < 0)
    raiseClass(a, "Exception",
               error == "Not a regular file" ? error + " \"" + path + "\"" : "Cannot open file \"" + path + "\": " + error);
  // Closes the descriptor on every way out, including the exceptions thrown inside the loop.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  std::string s;
  // Reads in 64 KiB pieces held on the stack, so the memory meter and the cancel flag are both
  // checked between pieces.
  char piece[1 << 16];
  for (;;) {
    // A run that has been told to stop ends here between reads, rather than after a long file has
    // been read in full.
    if (a.c.cancel && a.c.cancel->load(std::memory_order_relaxed)) throw ScriptAbort{"Script stopped"};
    const ssize_t n = ::read(fd, piece, sizeof piece);
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseClass(a, "Exception", "Cannot read file \"" + path + "\": " + std::strerror(errno));
    if (n == 0) break;
    // The size the text will reach is passed to chargeBytes before appending, so a file too large
    // for the run's limit fails before its bytes are added.
    chargeBytes(a.c, s.size() + size_t(n));
    s.append(piece, size_t(n));
  }
  // A leading UTF-8 byte-order mark (EF BB BF) is removed, so the script sees only the text.
  if (s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
      static_cast<unsigned char>(s[2]) == 0xBF)
    s.erase(0, 3);
  return s;
}

void writeFile(NativeArgs& a, const std::string& path, const std::string& text, bool append) {
  // write through a temporary file so a failure never leaves half a file
  if (append) {
    // An append cannot go through a temporary file; its failure still says why.
    const auto fail = [&](int error) {
      // Turns the errno of a failed write or close into an Exception that names the path.
      raiseClass(a, "Exception", "Cannot write file \"" + path + "\": " + std::strerror(error));
    };
    // never blocking on a FIFO without a reader, never writing into a device
    std::string error;
    // O_CREAT makes a missing file, and O_APPEND puts every write at the end of the file.
    const int fd = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, error);
    if (fd < 0) raiseClass(a, "Exception", "Cannot write file \"" + path + "\": " + error);
    struct FdCloser {
      int fd;
      ~FdCloser() {
        if (fd >= 0) ::close(fd);
      }
    } closer{fd};
    // write may take fewer bytes than asked, so the loop goes on from done until the whole text
    // has been written.
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(errno);
      done += size_t(n);
    }
    // Disarms the closer first, so the descriptor is not closed twice and the result of close can
    // still be checked and reported.
    closer.fd = -1;
    if (::close(fd) != 0) fail(errno);
    return;
  }
  // A whole-file write reports failure through the returned object, and its Cause becomes the
  // message.
  if (const TWholeFileWrite written = WriteWholeFile(path, text.data(), text.size()); !written)
    raiseClass(a, "Exception", "Cannot write file \"" + path + "\": " + written.Cause);
}

// Each entry is a declaration in script syntax together with the code that runs it. Several names
// are declared more than once with different parameters, such as Trim, StrToInt, Abs and
// ArrayDotProduct.
std::vector<NativeDecl> makeDecls() {
  std::vector<NativeDecl> d = {
      // output
      // The printed text is a string of the run's: it counts against the memory limit, so an
      // endless printer ends with "Out of memory" rather than filling the machine.
      {"procedure Print(v : Variant)", [](NativeArgs& a) {
         // The text is charged before it is appended to the run's output buffer, so a limit error
         // leaves the output unchanged.
         const std::string text = valueToStr(a.arg(0));
         chargeBytes(a.c, text.size());
         a.c.out.append(text);
       }},
      {"procedure PrintLn(v : Variant = '')", [](NativeArgs& a) {
         const std::string text = valueToStr(a.arg(0));
         // The two extra bytes are for the CR LF line end.
         chargeBytes(a.c, text.size() + 2);
         a.c.out.append(text + "\r\n");
       }},
      // strings
      {"function Copy(const s : String; from : Integer; count : Integer = 2147483647) : String",
       [](NativeArgs& a) { a.result = Value::fromStr(copyStr(a.s(0), a.i(1), a.i(2))); }},
      {"function Pos(const sub, s : String; offset : Integer = 1) : Integer",
       [](NativeArgs& a) { a.result = Value::fromInt(posEx(a.s(0), a.s(1), a.i(2))); }},
      {"function PosEx(const sub, s : String; offset : Integer = 1) : Integer",
       [](NativeArgs& a) { a.result = Value::fromInt(posEx(a.s(0), a.s(1), a.i(2))); }},
      {"function RevPos(const sub, s : String) : Integer", [](NativeArgs& a) {
         // Searches backwards in UTF-16 and returns a 1-based position, or 0 when the pattern is
         // absent or empty: RevPos('a', 'banana') is 6.
         std::u16string sub = toUtf16(a.s(0)), s = toUtf16(a.s(1));
         size_t p = sub.empty() ? std::u16string::npos : s.rfind(sub);
         a.result = Value::fromInt(p == std::u16string::npos ? 0 : static_cast<int64_t>(p) + 1);
       }},
      {"procedure Delete(var s : String; index, count : Integer)", [](NativeArgs& a) {
         // Works in UTF-16 units. An index outside 1..length, or a count of 0 or less, leaves the
         // text unchanged, but it is still stored back.
         std::u16string s = toUtf16(a.s(0));
         int64_t i = a.i(1), n = a.i(2);
         // A count that runs past the end is cut short by erase: Delete('hello', 2, 99) leaves
         // 'h'.
         if (i >= 1 && i <= static_cast<int64_t>(s.size()) && n > 0) s.erase(static_cast<size_t>(i - 1), static_cast<size_t>(n));
         setVar(a, 0, Value::fromStr(fromUtf16(s)));
       }},
      {"procedure Insert(const sub : String; var s : String; index : Integer)", [](NativeArgs& a) {
         // Inserts sub into s at a UTF-16 index and stores the result back into the var parameter.
         std::u16string s = toUtf16(a.s(1));
         int64_t i = a.i(2);
         // The index is clamped to 1..length+1, so Insert('X', 'abc', 10) gives 'abcX' and an
         // index of 0 puts X first.
         if (i < 1) i = 1;
         if (i > static_cast<int64_t>(s.size()) + 1) i = static_cast<int64_t>(s.size()) + 1;
         s.insert(static_cast<size_t>(i - 1), toUtf16(a.s(0)));
         setVar(a, 1, Value::fromStr(fromUtf16(s)));
       }},
      {"function Trim(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(trimL(trimR(a.s(0)))); }},
      {"function TrimLeft(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(trimL(a.s(0))); }},
      {"function TrimRight(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(trimR(a.s(0))); }},
      {"function UpperCase(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(upper(a.s(0))); }},
      {"function LowerCase(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(lower(a.s(0))); }},
      {"function ASCIIUpperCase(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(asciiUpper(a.s(0))); }},
      {"function ASCIILowerCase(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(asciiLower(a.s(0))); }},
      {"function StrFind(const s, sub : String; fromIndex : Integer = 1) : Integer",
       [](NativeArgs& a) { a.result = Value::fromInt(posEx(a.s(1), a.s(0), a.i(2))); }},
      {"function AnsiUpperCase(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(upper(a.s(0))); }},
      {"function AnsiLowerCase(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(lower(a.s(0))); }},
      {"function SameText(const a, b : String) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(lower(a.s(0)) == lower(a.s(1))); }},
      {"function CompareText(const a, b : String) : Integer", [](NativeArgs& a) {
         // Compares the Unicode-lowered strings byte by byte and reduces the result to -1, 0 or 1.
         int r = lower(a.s(0)).compare(lower(a.s(1)));
         a.result = Value::fromInt(r < 0 ? -1 : r > 0 ? 1 : 0);
       }},
      {"function CompareStr(const a, b : String) : Integer", [](NativeArgs& a) {
         // Compares bytes and is case-sensitive. On UTF-8 text, byte order is the same as code
         // point order.
         int r = a.s(0).compare(a.s(1));
         a.result = Value::fromInt(r < 0 ? -1 : r > 0 ? 1 : 0);
       }},
      {"function NormalizeString(const s : String; const form : String = 'NFC') : String",
       [](NativeArgs& a) {
         std::string out;
         // Only forms that normalizeUnicode knows are accepted; any other name fails with the form
         // quoted in the message.
         if (!normalizeUnicode(a.s(0), a.s(1), out)) a.fail("Unsupported normalization form \"" + a.s(1) + "\"");
         a.result = Value::fromStr(std::move(out));
       }},
      {"function StripAccents(const s : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(stripAccents(a.s(0))); }},
      {"function CompareLocaleStr(const a, b : String; const locale : String = ''; caseSensitive : Boolean = True) : Integer",
       [](NativeArgs& a) { a.result = Value::fromInt(compareLocale(a.s(0), a.s(1), a.s(2), a.b(3))); }},
      {"function AnsiCompareText(const a, b : String) : Integer", [](NativeArgs& a) {
         // Gives exactly the same result as CompareText.
         int r = lower(a.s(0)).compare(lower(a.s(1)));
         a.result = Value::fromInt(r < 0 ? -1 : r > 0 ? 1 : 0);
       }},
      {"function AnsiCompareStr(const a, b : String) : Integer", [](NativeArgs& a) {
         int r = a.s(0).compare(a.s(1));
         a.result = Value::fromInt(r < 0 ? -1 : r > 0 ? 1 : 0);
       }},
      {"function StringReplace(const s, oldPattern, newPattern : String) : String",
       [](NativeArgs& a) { a.result = Value::fromStr(replaceAll(a.s(0), a.s(1), a.s(2))); }},
      {"function StringReplace(const s, oldPattern, newPattern : String; const flags : array of Integer) : String",
       [](NativeArgs& a) {
         // rfReplaceAll = 1, rfIgnoreCase = 2
         int64_t f = 0;
         // The flags are combined with a bitwise OR, so [1, 2] and [3] mean the same thing.
         for (const Value& v : arrayItems(a.args[3])) f |= valueToInt(v, a.at);
         const std::string& s = a.s(0);
         const std::string& from = a.s(1);
         if (f & 1) {
           a.result = Value::fromStr(replaceAll(s, from, a.s(2), (f & 2) != 0));
           return;
         }
         // Without the replace-all flag, only the first match is replaced: StringReplace('aXbX',
         // 'x', '-', [2]) gives 'a-bX'.
         std::string hay = (f & 2) ? lower(s) : s;
         // An empty pattern never matches, so s comes back unchanged.
         size_t p = from.empty() ? std::string::npos : hay.find((f & 2) ? lower(from) : from);
         a.result = Value::fromStr(p == std::string::npos ? s : s.substr(0, p) + a.s(2) + s.substr(p + from.size()));
       }},
      {"function StrReplace(const s, oldPattern, newPattern : String) : String",
       [](NativeArgs& a) { a.result = Value::fromStr(replaceAll(a.s(0), a.s(1), a.s(2))); }},
      {"function StrSplit(const s, delimiter : String) : array of String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         std::string delim = a.s(1);
         std::vector<std::string> parts;
         if (delim.empty()) {
           // An empty delimiter splits into single bytes, so a multi-byte UTF-8 character is
           // broken into its pieces.
           for (char ch : s) parts.push_back(std::string(1, ch));
         } else {
           size_t p = 0;
           for (;;) {
             size_t q = s.find(delim, p);
             if (q == std::string::npos) {
               // The text after the last delimiter is always kept, even when it is empty: "a,,b"
               // gives ["a", "", "b"], and "" gives [""].
               parts.push_back(s.substr(p));
               break;
             }
             parts.push_back(s.substr(p, q - p));
             p = q + delim.size();
           }
         }
         a.result = strArray(parts);
       }},
      {"function StrJoin(const items : array of String; const delimiter : String) : String", [](NativeArgs& a) {
         std::string out;
         // Elements of any type are turned into text with valueToStr, and the delimiter goes only
         // between elements.
         std::vector<Value> items = arrayItems(a.args[0]);
         const std::string& delim = a.s(1);
         for (size_t k = 0; k < items.size(); ++k) {
           if (k) out += delim;
           out += valueToStr(items[k]);
         }
         a.result = Value::fromStr(out);
       }},
      {"function StrBeginsWith(const s, prefix : String) : Boolean", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         const std::string& p = a.s(1);
         // An empty prefix gives False here, while StrContains with an empty sub gives True, since
         // find returns 0.
         a.result = Value::fromBool(!p.empty() && s.size() >= p.size() && s.compare(0, p.size(), p) == 0);
       }},
      {"function StrEndsWith(const s, suffix : String) : Boolean", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         const std::string& p = a.s(1);
         a.result = Value::fromBool(!p.empty() && s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0);
       }},
      {"function StrContains(const s, sub : String) : Boolean",
       [](NativeArgs& a) { a.result = Value::fromBool(a.s(0).find(a.s(1)) != std::string::npos); }},
      {"function StrBefore(const s, delimiter : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         const std::string& d = a.s(1);
         // With no match or an empty delimiter, the whole text is returned: StrBefore('a=b=c',
         // '=') is 'a', and StrBeforeLast gives 'a=b'.
         size_t p = d.empty() ? std::string::npos : s.find(d);
         a.result = Value::fromStr(p == std::string::npos ? s : s.substr(0, p));
       }},
      {"function StrBeforeLast(const s, delimiter : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         const std::string& d = a.s(1);
         size_t p = d.empty() ? std::string::npos : s.rfind(d);
         a.result = Value::fromStr(p == std::string::npos ? s : s.substr(0, p));
       }},
      {"function StrAfter(const s, delimiter : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         const std::string& d = a.s(1);
         size_t p = d.empty() ? std::string::npos : s.find(d);
         // With no match or an empty delimiter, the result is empty: StrAfter('a=b=c', '=') is
         // 'b=c', and StrAfterLast gives 'c'.
         a.result = Value::fromStr(p == std::string::npos ? "" : s.substr(p + d.size()));
       }},
      {"function StrAfterLast(const s, delimiter : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         const std::string& d = a.s(1);
         size_t p = d.empty() ? std::string::npos : s.rfind(d);
         a.result = Value::fromStr(p == std::string::npos ? "" : s.substr(p + d.size()));
       }},
      {"function StrBetween(const s, start, stop : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         const std::string& st = a.s(1);
         const std::string& sp = a.s(2);
         // A missing or empty start gives ''. The stop is searched for only after the start, and
         // when it is missing or empty the rest of the text is returned.
         size_t p = st.empty() ? std::string::npos : s.find(st);
         if (p == std::string::npos) {
           a.result = Value::fromStr("");
           return;
         }
         p += st.size();
         size_t q = sp.empty() ? std::string::npos : s.find(sp, p);
         a.result = Value::fromStr(q == std::string::npos ? s.substr(p) : s.substr(p, q - p));
       }},
      {"function LeftStr(const s : String; count : Integer) : String", [](NativeArgs& a) { a.result = Value::fromStr(copyStr(a.s(0), 1, a.i(1))); }},
      {"function RightStr(const s : String; count : Integer) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         // The count is clamped to 0..length in UTF-16 units: RightStr('hello', 3) copies 3 units
         // from position 3, which gives 'llo'.
         int64_t len = len16(s);
         int64_t n = std::max<int64_t>(0, std::min<int64_t>(a.i(1), len));
         a.result = Value::fromStr(copyStr(s, len - n + 1, n));
       }},
      {"function MidStr(const s : String; from, count : Integer) : String",
       [](NativeArgs& a) { a.result = Value::fromStr(copyStr(a.s(0), a.i(1), a.i(2))); }},
      {"function SubStr(const s : String; from : Integer; count : Integer = 2147483647) : String",
       [](NativeArgs& a) { a.result = Value::fromStr(copyStr(a.s(0), a.i(1), a.i(2))); }},
      {"function SubString(const s : String; from, stop : Integer) : String",
       [](NativeArgs& a) { a.result = Value::fromStr(copyStr(a.s(0), a.i(1), a.i(2) - a.i(1))); }},
      {"function StrDeleteLeft(const s : String; count : Integer) : String",
       [](NativeArgs& a) { a.result = Value::fromStr(copyStr(a.s(0), a.i(1) + 1, INT32_MAX)); }},
      {"function StrDeleteRight(const s : String; count : Integer) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         // Keeps all but the last count units: StrDeleteRight('hello', 2) copies 3 units, which
         // gives 'hel'.
         a.result = Value::fromStr(copyStr(s, 1, len16(s) - a.i(1)));
       }},
      {"function StringOfChar(const ch : String; count : Integer) : String", [](NativeArgs& a) {
         std::string out;
         const std::string& c = a.s(0);
         int64_t n = a.i(1);
         // The first character of ch is repeated; an empty ch repeats a space. The bytes are
         // charged before the string is built, and the cap at 1e18 keeps the conversion to size_t
         // in range.
         std::string one = c.empty() ? std::string(" ") : copyStr(c, 1, 1);
         // more than the run may hold ends it, whatever the length allowed
         if (n > 0) chargeBytes(a.c, static_cast<size_t>(std::min<double>(static_cast<double>(n) * static_cast<double>(one.size()), 1e18)));
         // This caps the number of repeats, whatever the width of the character.
         if (n > (int64_t{1} << 28)) a.fail("String too long");
         for (int64_t k = 0; k < n; ++k) out += one;
         a.result = Value::fromStr(out);
       }},
      {"function DupeString(const s : String; count : Integer) : String", [](NativeArgs& a) {
         std::string out;
         const std::string& c = a.s(0);
         int64_t n = a.i(1);
         if (n > 0) chargeBytes(a.c, static_cast<size_t>(std::min<double>(static_cast<double>(n) * static_cast<double>(c.size()), 1e18)));
         // Unlike StringOfChar, this caps the total bytes at 2^28, not the number of repeats.
         if (n > 0 && static_cast<double>(n) * static_cast<double>(c.size()) > (1 << 28)) a.fail("String too long");
         for (int64_t k = 0; k < n; ++k) out += c;
         a.result = Value::fromStr(out);
       }},
      {"function StringOfString(const s : String; count : Integer) : String", [](NativeArgs& a) {
         std::string out;
         int64_t n = a.i(1);
         // Same charge and cap as DupeString. a.s(0) has already become a string after its first
         // read, so the loop reuses it without converting.
         if (n > 0) chargeBytes(a.c, static_cast<size_t>(std::min<double>(static_cast<double>(n) * static_cast<double>(a.s(0).size()), 1e18)));
         if (n > 0 && static_cast<double>(n) * static_cast<double>(a.s(0).size()) > (1 << 28)) a.fail("String too long");
         for (int64_t k = 0; k < n; ++k) out += a.s(0);
         a.result = Value::fromStr(out);
       }},
      {"function ReverseString(const s : String) : String", [](NativeArgs& a) {
         // by characters: a surrogate pair stays in order
         std::u16string s = toUtf16(a.s(0));
         std::reverse(s.begin(), s.end());
         // After the units are reversed, each surrogate pair reads low then high. Swapping such
         // neighbours puts the pair back in order, so U+1F600 (D83D DE00) survives as one
         // character.
         for (size_t k = 0; k + 1 < s.size(); ++k)
           if (s[k] >= 0xDC00 && s[k] < 0xE000 && s[k + 1] >= 0xD800 && s[k + 1] < 0xDC00) {
             std::swap(s[k], s[k + 1]);
             ++k;
           }
         a.result = Value::fromStr(fromUtf16(s));
       }},
      {"function QuotedStr(const s : String; const quote : String = '''') : String", [](NativeArgs& a) {
         // Only the first byte of quote is used, and an empty quote falls back to '. Inner quotes
         // are doubled: it's becomes 'it''s'.
         std::string q = a.s(1).empty() ? "'" : a.s(1).substr(0, 1);
         a.result = Value::fromStr(q + replaceAll(a.s(0), q, q + q) + q);
       }},
      {"function PadLeft(const s : String; count : Integer; const ch : String = ' ') : String", [](NativeArgs& a) {
         std::string s = a.s(0);
         // The width is counted in UTF-16 units and the padding uses the first character of ch:
         // PadLeft('7', 3, '0') gives '007'. A text already at the width or wider is returned as
         // it is.
         std::string c = a.s(2).empty() ? " " : copyStr(a.s(2), 1, 1);
         std::string padding;
         for (int64_t n = len16(s); n < a.i(1); ++n) padding += c;
         a.result = Value::fromStr(padding + s);
       }},
      {"function PadRight(const s : String; count : Integer; const ch : String = ' ') : String", [](NativeArgs& a) {
         std::string s = a.s(0);
         std::string c = a.s(2).empty() ? " " : copyStr(a.s(2), 1, 1);
         for (int64_t n = len16(s); n < a.i(1); ++n) s += c;
         a.result = Value::fromStr(s);
       }},
      {"function StrMatches(const s, mask : String) : Boolean",
       [](NativeArgs& a) { a.result = Value::fromBool(wildcardMatch(a.s(1).c_str(), a.s(0).c_str())); }},
      {"function IsDelimiter(const delims, s : String; index : Integer) : Boolean", [](NativeArgs& a) {
         const std::string& s = a.s(1);
         int64_t i = a.i(2);
         // The index counts bytes, not characters. An index outside the text gives False.
         a.result = Value::fromBool(i >= 1 && i <= static_cast<int64_t>(s.size()) && a.s(0).find(s[static_cast<size_t>(i - 1)]) != std::string::npos);
       }},
      {"function LastDelimiter(const delims, s : String) : Integer", [](NativeArgs& a) {
         // Returns the 1-based byte position of the last byte that is any of delims, or 0 when
         // there is none.
         size_t p = a.s(1).find_last_of(a.s(0));
         a.result = Value::fromInt(p == std::string::npos ? 0 : static_cast<int64_t>(p) + 1);
       }},
      {"function FindDelimiter(const delims, s : String; start : Integer = 1) : Integer", [](NativeArgs& a) {
         // A start below 1 counts as 1. Unlike LastDelimiter, this routine returns -1 when no
         // delimiter is found.
         int64_t st = std::max<int64_t>(1, a.i(2));
         const std::string& s = a.s(1);
         size_t p = st > static_cast<int64_t>(s.size()) ? std::string::npos : s.find_first_of(a.s(0), static_cast<size_t>(st - 1));
         a.result = Value::fromInt(p == std::string::npos ? -1 : static_cast<int64_t>(p) + 1);
       }},
      {"function ByteSizeToStr(size : Integer) : String", [](NativeArgs& a) {
         // Below 1024 the exact byte count is shown. Larger values are divided by 1024 until they
         // drop below it, stopping at EB. kB takes one decimal and larger units two: 1536 gives
         // "1.5 kB", and 3145728 gives "3.00 MB".
         double v = static_cast<double>(a.i(0));
         static const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
         char buf[64];
         if (std::fabs(v) < 1024) {
           std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(a.i(0)));
         } else {
           int u = 0;
           v /= 1024;
           while (std::fabs(v) >= 1024 && u < 5) {
             v /= 1024;
             ++u;
           }
           std::snprintf(buf, sizeof buf, u == 0 ? "%.1f %s" : "%.2f %s", v, units[u]);
         }
         a.result = Value::fromStr(buf);
       }},
      {"function Trim(const s : String; left, right : Integer) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         // Removes left bytes from the start and right bytes from the end; negative counts act as
         // 0. When both together reach the length, the result is empty: Trim('abcdef', 1, 2) gives
         // 'bcd'.
         int64_t l = std::max<int64_t>(0, a.i(1)), r = std::max<int64_t>(0, a.i(2));
         int64_t n = static_cast<int64_t>(s.size());
         a.result = Value::fromStr(l + r >= n ? std::string() : s.substr(static_cast<size_t>(l), static_cast<size_t>(n - l - r)));
       }},
      {"function StrToCSSText(const s : String) : String", [](NativeArgs& a) {
         std::string out;
         for (char c : a.s(0)) {
           // A backslash goes before each ASCII punctuation byte except - _ . and ,: "a:b" becomes
           // "a\:b". Bytes of 128 and above are not punctuation for ispunct and pass through
           // unchanged.
           if (std::ispunct(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != ',') out += '\\';
           out += c;
         }
         a.result = Value::fromStr(out);
       }},
      {"function StrToHtmlAttribute(const s : String) : String", [](NativeArgs& a) {
         std::string out;
         for (char c : a.s(0)) {
           unsigned char u = static_cast<unsigned char>(c);
           // Every ASCII byte that is not a letter or digit, space included, becomes a decimal
           // character reference: "a b" becomes "a&#32;b". UTF-8 bytes pass through unchanged.
           if (u < 128 && !std::isalnum(u)) out += "&#" + std::to_string(u) + ";";
           else out += c;
         }
         a.result = Value::fromStr(out);
       }},
      {"function StrReplaceMacros(const s : String; const macros : array of String; const start : String; const stop : String = '') : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         std::vector<Value> m = arrayItems(a.args[1]);
         // The macros array holds name and value pairs in turn, and a trailing unpaired name is
         // ignored. stop defaults to start, so with '%' the text "Hi %name%!" and ['name', 'Bob']
         // gives "Hi Bob!".
         std::string st = a.s(2), sp = a.s(3).empty() ? a.s(2) : a.s(3);
         std::string out;
         size_t p = 0;
         while (p < s.size()) {
           // An empty start marker matches nothing, so the rest of the text is copied as it is.
           size_t q = st.empty() ? std::string::npos : s.find(st, p);
           if (q == std::string::npos) {
             out += s.substr(p);
             break;
           }
           out += s.substr(p, q - p);
           size_t nameStart = q + st.size();
           size_t e = s.find(sp, nameStart);
           bool done = false;
           if (e != std::string::npos) {
             std::string name = s.substr(nameStart, e - nameStart);
             // Names are compared exactly, case included, and the first matching pair wins.
             for (size_t k = 0; k + 1 < m.size(); k += 2)
               if (valueToStr(m[k]) == name) {
                 out += valueToStr(m[k + 1]);
                 p = e + sp.size();
                 done = true;
                 break;
               }
           }
           // For an unknown name or a missing stop marker, the start marker is copied and scanning
           // resumes just after it. The name text is therefore kept as ordinary text.
           if (!done) {
             out += st;
             p = nameStart;
           }
         }
         a.result = Value::fromStr(out);
       }},
      {"function StrIsEmpty(const s : String) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(a.s(0).empty()); }},
      {"function StrToHtml(const s : String) : String", [](NativeArgs& a) {
         std::string out;
         // Escapes the four characters that are special in HTML text and in double-quoted
         // attributes. The single quote is left as it stands, unlike in StrToXML.
         for (char c : a.s(0)) {
           if (c == '<') out += "&lt;";
           else if (c == '>') out += "&gt;";
           else if (c == '&') out += "&amp;";
           else if (c == '"') out += "&quot;";
           else out += c;
         }
         a.result = Value::fromStr(out);
       }},
      {"function StrToJSON(const s : String) : String", [](NativeArgs& a) {
         std::string out = "\"";
         for (char c : a.s(0)) {
           switch (c) {
             case '"': out += "\\\""; break;
             case '\\': out += "\\\\"; break;
             case '\n': out += "\\n"; break;
             case '\r': out += "\\r"; break;
             case '\t': out += "\\t"; break;
             case '\b': out += "\\b"; break;
             case '\f': out += "\\f"; break;
             default:
               if (static_cast<unsigned char>(c) < 32) {
                 char buf[8];
                 std::snprintf(buf, sizeof buf, "\\u%04x", c);
                 out += buf;
               } else {
                 out += c;
               }
           }
         }
         a.result = Value::fromStr(out + "\"");
       }},
      // text for XML content and attribute values alike: the five predefined entities, and
      // character references for the control characters, which are not allowed as they stand
      {"function StrToXML(const s : String) : String", [](NativeArgs& a) {
         std::string out;
         for (char c : a.s(0)) {
           switch (c) {
             case '<': out += "&lt;"; break;
             case '>': out += "&gt;"; break;
             case '&': out += "&amp;"; break;
             case '"': out += "&quot;"; break;
             case '\'': out += "&apos;"; break;
             default:
               // Tab, LF and CR are kept as they stand; every other byte below 32 becomes a
               // reference such as &#1;.
               if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r')
                 out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
               else
                 out += c;
           }
         }
         a.result = Value::fromStr(out);
       }},
      // drops the empty strings of the array in place; the packed array is also the result
      {"function StrArrayPack(const items : array of String) : array of String", [](NativeArgs& a) {
         // Compacts the elements in place and keeps their order. Both empty strings and unassigned
         // elements are removed, so the caller's array itself shrinks.
         Value& v = a.arg(0);
         if (v.t == VT::Arr && v.h) {
           auto* arr = static_cast<ArrayObj*>(v.h.get());
           if (arr->isStatic) a.fail("Static arrays cannot be packed");
           std::vector<Value>& items = arr->items;
           size_t kept = 0;
           for (size_t k = 0; k < items.size(); ++k)
             if (!(items[k].t == VT::Str && items[k].s.empty()) && items[k].t != VT::Empty) {
               if (kept != k) items[kept] = std::move(items[k]);
               ++kept;
             }
           items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
         }
         // The result is the same array value as the argument, not a copy.
         a.result = v;
       }},
      {"function IntToStr(v : Integer) : String", [](NativeArgs& a) { a.result = Value::fromStr(std::to_string(a.i(0))); }},
      {"function IntToStr(v : Integer; base : Integer) : String", [](NativeArgs& a) {
         // Uses lowercase digits and adds a minus sign for negatives: IntToStr(-255, 16) gives
         // '-ff'.
         int64_t v = a.i(0), b = a.i(1);
         if (b < 2 || b > 36) a.fail("Invalid base " + std::to_string(b));
         // The magnitude is taken in unsigned arithmetic, so the lowest Int64 prints without
         // overflow.
         std::string digits = intToBase(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), static_cast<int>(b), 1, true);
         a.result = Value::fromStr((v < 0 ? "-" : "") + digits);
       }},
      {"function IntToHex(v : Integer; digits : Integer = 1) : String", [](NativeArgs& a) {
         // Uses uppercase digits. A negative value shows its 64-bit two's complement, so
         // IntToHex(-1) gives sixteen F's, and IntToHex(255, 4) gives '00FF'. The width is capped
         // at 64.
         a.result = Value::fromStr(intToBase(static_cast<uint64_t>(a.i(0)), 16, static_cast<int>(std::min<int64_t>(a.i(1), 64))));
       }},
      {"function IntToBin(v : Integer; digits : Integer = 1) : String", [](NativeArgs& a) {
         a.result = Value::fromStr(intToBase(static_cast<uint64_t>(a.i(0)), 2, static_cast<int>(std::min<int64_t>(a.i(1), 64))));
       }},
      {"function HexToInt(const s : String) : Integer", [](NativeArgs& a) {
         int64_t v;
         std::string s = a.s(0);
         // Adds a '$' when the text lacks one, so strToIntChecked reads it as a hexadecimal
         // literal. An empty text stays empty and is rejected.
         if (!s.empty() && s[0] != '$') s = "$" + s;
         if (!strToIntChecked(s, v)) raiseClass(a, "EConvertError", "'" + a.s(0) + "' is not a valid hexadecimal value");
         a.result = Value::fromInt(v);
       }},
      {"function BinToInt(const s : String) : Integer", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         uint64_t v = 0;
         // Accepts 1 to 64 binary digits. With 64 digits the top bit becomes the sign, so 64 ones
         // give -1.
         bool ok = !s.empty() && s.size() <= 64;
         for (char c : s) {
           if (c != '0' && c != '1') ok = false;
           // The value is still built for bad digits, but ok is already false, so that value is
           // never used.
           v = (v << 1) | static_cast<uint64_t>(c == '1');
         }
         if (!ok) raiseClass(a, "EConvertError", "'" + s + "' is not a valid binary value");
         a.result = Value::fromInt(static_cast<int64_t>(v));
       }},
      {"function StrToInt(const s : String) : Integer", [](NativeArgs& a) {
         int64_t v;
         if (!strToIntChecked(a.s(0), v)) raiseClass(a, "EConvertError", "\"" + a.s(0) + "\" is not a valid integer value");
         a.result = Value::fromInt(v);
       }},
      {"function StrToInt(const s : String; base : Integer) : Integer", [](NativeArgs& a) {
         int64_t v;
         int64_t base = a.i(1);
         // A bad base raises its own message before any parsing is attempted.
         if (base < 2 || base > 36) raiseClass(a, "EConvertError", "Invalid base for string to integer conversion (" + std::to_string(base) + ")");
         if (!strToIntBase(a.s(0), base, v))
           raiseClass(a, "EConvertError", "\"" + a.s(0) + "\" is not a valid 64bit integer value in base " + std::to_string(base));
         a.result = Value::fromInt(v);
       }},
      {"function TryStrToInt(const s : String; base : Integer; var v : Integer) : Boolean", [](NativeArgs& a) {
         int64_t v;
         // A base outside 2..36 simply makes strToIntBase return false, so this routine never
         // raises.
         bool ok = strToIntBase(a.s(0), a.i(1), v);
         // On failure the var parameter keeps whatever it held before.
         if (ok) setVar(a, 2, Value::fromInt(v));
         a.result = Value::fromBool(ok);
       }},
      {"function StrToIntDef(const s : String; def : Integer) : Integer", [](NativeArgs& a) {
         int64_t v;
         // The default is read only when parsing fails, so a bad default is not converted
         // otherwise.
         a.result = Value::fromInt(strToIntChecked(a.s(0), v) ? v : a.i(1));
       }},
      {"function TryStrToInt(const s : String; var v : Integer) : Boolean", [](NativeArgs& a) {
         int64_t v;
         bool ok = strToIntChecked(a.s(0), v);
         if (ok) setVar(a, 1, Value::fromInt(v));
         a.result = Value::fromBool(ok);
       }},
      {"function StrToFloat(const s : String) : Float", [](NativeArgs& a) {
         double v;
         if (!strToFloatChecked(a.s(0), v)) raiseClass(a, "EConvertError", "\"" + a.s(0) + "\" is not a valid floating point value");
         a.result = Value::fromFloat(v);
       }},
      {"function StrToFloatDef(const s : String; def : Float) : Float", [](NativeArgs& a) {
         double v;
         a.result = Value::fromFloat(strToFloatChecked(a.s(0), v) ? v : a.f(1));
       }},
      {"function TryStrToFloat(const s : String; var v : Float) : Boolean", [](NativeArgs& a) {
         double v;
         bool ok = strToFloatChecked(a.s(0), v);
         if (ok) setVar(a, 1, Value::fromFloat(v));
         a.result = Value::fromBool(ok);
       }},
      {"function FloatToStr(v : Float) : String", [](NativeArgs& a) { a.result = Value::fromStr(floatToStr(a.f(0))); }},
      {"function FloatToStr(v : Float; digits : Integer) : String", [](NativeArgs& a) {
         char buf[512];
         // fixed decimals, but never more digits than a double holds
         int64_t digits = std::clamp<int64_t>(a.i(1), 0, 99);
         double d = a.f(0);
         // A value below 1 in magnitude, or one that is not finite, counts as one integer digit.
         int intDigits = !std::isfinite(d) || std::fabs(d) < 1 ? 1 : static_cast<int>(std::floor(std::log10(std::fabs(d)))) + 1;
         std::string s;
         if (!std::isfinite(d)) {
           s = floatToStr(d);
         } else if (digits + intDigits <= 15) {
           std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(digits), d);
           s = buf;
         } else {
           // Past 15 digits in all, the value keeps 15 significant digits and trailing zeros are
           // trimmed: 123456789012.5 with 6 decimals prints with 3 decimals, giving
           // "123456789012.500", which becomes "123456789012.5".
           std::snprintf(buf, sizeof buf, "%.*f", std::max(0, 15 - intDigits), d);
           s = buf;
           if (s.find('.') != std::string::npos) {
             while (s.back() == '0') s.pop_back();
             if (s.back() == '.') s.pop_back();
           }
         }
         a.result = Value::fromStr(s);
       }},
      {"function FormatFloat(const fmt : String; v : Float) : String",
       [](NativeArgs& a) { a.result = Value::fromStr(formatFloat(a.s(0), a.f(1))); }},
      {"function IntToFloat(v : Integer) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(a.f(0)); }},
      {"function BoolToStr(b : Boolean) : String", [](NativeArgs& a) { a.result = Value::fromStr(a.b(0) ? "True" : "False"); }},
      {"function StrToBool(const s : String) : Boolean", [](NativeArgs& a) {
         int64_t n;
         double f;
         const std::string& s = a.s(0);
         // Integer text is tried first, then float text, then the general string-to-Boolean
         // conversion: '0' and '0.0' both give False, and '2' gives True.
         if (strToIntChecked(s, n)) a.result = Value::fromBool(n != 0);
         else if (strToFloatChecked(s, f)) a.result = Value::fromBool(f != 0);
         else a.result = Value::fromBool(valueToBool(Value::fromStr(s)));
       }},
      {"function Format(const fmt : String; const args : array of const) : String", [](NativeArgs& a) {
         // The array of const is copied out of the argument and formatted by formatValues, which
         // receives the call position for its errors.
         a.result = Value::fromStr(formatValues(a.s(0), arrayItems(a.args[1]), a.at));
       }},
      {"function Chr(code : Integer) : String", [](NativeArgs& a) {
         int64_t c = a.i(0);
         // Code points above U+10FFFF do not exist in Unicode, so they are rejected along with
         // negatives.
         if (c < 0 || c > 0x10FFFF) a.fail("Invalid codepoint: " + std::to_string(c));
         a.result = Value::fromStr(utf8FromCode(static_cast<uint32_t>(c)));
       }},
      {"function CharAt(const s : String; index : Integer) : String; deprecated", [](NativeArgs& a) { a.result = Value::fromStr(copyStr(a.s(0), a.i(1), 1)); }},
      {"function VarToStr(const v : Variant) : String", [](NativeArgs& a) { a.result = Value::fromStr(valueToStr(a.arg(0))); }},
      {"function StrIsASCII(const s : String) : Boolean", [](NativeArgs& a) {
         bool ok = true;
         // Returns False on the first byte of 128 or above that it finds; an empty string gives
         // True.
         for (char c : a.s(0))
           if (static_cast<unsigned char>(c) >= 128) ok = false;
         a.result = Value::fromBool(ok);
       }},
      // maths
      {"function Abs(v : Integer) : Integer", [](NativeArgs& a) {
         int64_t v = a.i(0);
         // Negates in unsigned arithmetic, so the behaviour is defined for the lowest Int64, which
         // comes back unchanged.
         a.result = Value::fromInt(v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v);
       }},
      {"function Abs(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::fabs(a.f(0))); }},
      {"function Min(a, b : Integer) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(std::min(a.i(0), a.i(1))); }},
      {"function Min(a, b : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::min(a.f(0), a.f(1))); }},
      {"function Max(a, b : Integer) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(std::max(a.i(0), a.i(1))); }},
      {"function Max(a, b : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::max(a.f(0), a.f(1))); }},
      {"function MinInt(a, b : Integer) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(std::min(a.i(0), a.i(1))); }},
      {"function MaxInt(a, b : Integer) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(std::max(a.i(0), a.i(1))); }},
      {"function MaxInt : Integer", [](NativeArgs& a) { a.result = Value::fromInt(2147483647); }},
      {"function MinInt : Integer", [](NativeArgs& a) { a.result = Value::fromInt(-2147483648LL); }},
      {"function Factorial(n : Integer) : Integer", [](NativeArgs& a) {
         int64_t n = a.i(0);
         uint64_t r = 1;
         // For n below 2 the loop does not run, so the result is 1.
         for (int64_t k = 2; k <= n; ++k) r *= static_cast<uint64_t>(k);
         a.result = Value::fromInt(static_cast<int64_t>(r));
       }},
      {"function ClampInt(v, lo, hi : Integer) : Integer", [](NativeArgs& a) {
         int64_t v = a.i(0), lo = a.i(1), hi = a.i(2);
         // lo is tested before hi, so when lo > hi a value below lo gives lo and any other value
         // gives hi.
         a.result = Value::fromInt(v < lo ? lo : v > hi ? hi : v);
       }},
      {"function Clamp(v, lo, hi : Float) : Float", [](NativeArgs& a) {
         double v = a.f(0), lo = a.f(1), hi = a.f(2);
         a.result = Value::fromFloat(v < lo ? lo : v > hi ? hi : v);
       }},
      {"function CompareNum(a, b : Integer) : Integer", [](NativeArgs& a) {
         int64_t x = a.i(0), y = a.i(1);
         a.result = Value::fromInt(x < y ? -1 : x > y ? 1 : 0);
       }},
      {"function CompareNum(a, b : Float) : Integer", [](NativeArgs& a) {
         double x = a.f(0), y = a.f(1);
         a.result = Value::fromInt(x < y ? -1 : x > y ? 1 : 0);
       }},
      {"function Sqr(v : Integer) : Integer", [](NativeArgs& a) {
         uint64_t v = static_cast<uint64_t>(a.i(0));
         // Squares in unsigned arithmetic, so a result past 64 bits is kept modulo 2^64 instead of
         // being undefined.
         a.result = Value::fromInt(static_cast<int64_t>(v * v));
       }},
      {"function Sqr(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(a.f(0) * a.f(0)); }},
      {"function Sqrt(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::sqrt(a.f(0))); }},
      {"function Round(v : Float) : Integer", [](NativeArgs& a) {
         double d = a.f(0);
         // 9.2e18 is just under 2^63, so the cast to int64_t below always stays in range.
         if (std::isnan(d) || std::fabs(d) > 9.2e18) a.fail("Invalid floating point operation");
         // Ties go to the even neighbour: Round(2.5) is 2 and Round(3.5) is 4.
         a.result = Value::fromInt(static_cast<int64_t>(roundHalfEven(d)));
       }},
      {"function Trunc(v : Float) : Integer", [](NativeArgs& a) {
         double d = a.f(0);
         if (std::isnan(d) || std::fabs(d) > 9.2e18) a.fail("Invalid floating point operation");
         a.result = Value::fromInt(static_cast<int64_t>(d));
       }},
      {"function Floor(v : Float) : Integer", [](NativeArgs& a) {
         double d = std::floor(a.f(0));
         // The bound is checked after flooring, because the cast applies to the floored value.
         if (std::isnan(d) || std::fabs(d) > 9.2e18) a.fail("Invalid floating point operation");
         a.result = Value::fromInt(static_cast<int64_t>(d));
       }},
      {"function Ceil(v : Float) : Integer", [](NativeArgs& a) {
         double d = std::ceil(a.f(0));
         if (std::isnan(d) || std::fabs(d) > 9.2e18) a.fail("Invalid floating point operation");
         a.result = Value::fromInt(static_cast<int64_t>(d));
       }},
      {"function Frac(v : Float) : Float", [](NativeArgs& a) {
         double d = a.f(0);
         // Keeps the sign of the input: Frac(-1.25) is -0.25.
         a.result = Value::fromFloat(d - std::trunc(d));
       }},
      {"function Int(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::trunc(a.f(0))); }},
      {"function Power(base, exponent : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::pow(a.f(0), a.f(1))); }},
      {"function IntPower(base : Float; exponent : Integer) : Float",
       [](NativeArgs& a) { a.result = Value::fromFloat(std::pow(a.f(0), static_cast<double>(a.i(1)))); }},
      {"function Exp(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::exp(a.f(0))); }},
      {"function Ln(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::log(a.f(0))); }},
      {"function Log2(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::log2(a.f(0))); }},
      {"function Log10(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::log10(a.f(0))); }},
      {"function LogN(base, v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::log(a.f(1)) / std::log(a.f(0))); }},
      {"function Sin(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::sin(a.f(0))); }},
      {"function Cos(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::cos(a.f(0))); }},
      {"function Tan(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::tan(a.f(0))); }},
      {"function Cotan(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(1.0 / std::tan(a.f(0))); }},
      {"function ArcSin(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::asin(a.f(0))); }},
      {"function ArcCos(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::acos(a.f(0))); }},
      {"function ArcTan(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::atan(a.f(0))); }},
      {"function ArcTan2(y, x : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::atan2(a.f(0), a.f(1))); }},
      {"function Sinh(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::sinh(a.f(0))); }},
      {"function Cosh(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::cosh(a.f(0))); }},
      {"function Tanh(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::tanh(a.f(0))); }},
      {"function ArcSinh(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::asinh(a.f(0))); }},
      {"function ArcCosh(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::acosh(a.f(0))); }},
      {"function ArcTanh(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::atanh(a.f(0))); }},
      {"function Hypot(x, y : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::hypot(a.f(0), a.f(1))); }},
      {"function DegToRad(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(a.f(0) * M_PI / 180.0); }},
      {"function RadToDeg(v : Float) : Float", [](NativeArgs& a) { a.result = Value::fromFloat(a.f(0) * 180.0 / M_PI); }},
      {"function Pi : Float", [](NativeArgs& a) { a.result = Value::fromFloat(M_PI); }},
      // the version of the dialect this compiler follows, for {$IF CompilerVersion >= ...}
      {"function CompilerVersion : Float", [](NativeArgs& a) { a.result = Value::fromFloat(2.3); }},
      {"function Infinity : Float", [](NativeArgs& a) { a.result = Value::fromFloat(INFINITY); }},
      {"function NaN : Float", [](NativeArgs& a) { a.result = Value::fromFloat(std::nan("")); }},
      {"function IsNaN(v : Float) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(std::isnan(a.f(0))); }},
      {"function IsInfinite(v : Float) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(std::isinf(a.f(0))); }},
      {"function IsFinite(v : Float) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(std::isfinite(a.f(0))); }},
      {"function Sign(v : Integer) : Integer", [](NativeArgs& a) {
         int64_t v = a.i(0);
         a.result = Value::fromInt(v > 0 ? 1 : v < 0 ? -1 : 0);
       }},
      {"function Sign(v : Float) : Integer", [](NativeArgs& a) {
         double v = a.f(0);
         // NaN compares false both ways, so Sign(NaN) is 0.
         a.result = Value::fromInt(v > 0 ? 1 : v < 0 ? -1 : 0);
       }},
      {"function Odd(v : Integer) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool((a.i(0) & 1) != 0); }},
      {"function Unsigned32(v : Integer) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(static_cast<int64_t>(static_cast<uint32_t>(a.i(0)))); }},
      {"function Gcd(a, b : Integer) : Integer", [](NativeArgs& a) {
         // Euclid's algorithm on the absolute values; Gcd(0, 0) is 0.
         int64_t x = std::llabs(a.i(0)), y = std::llabs(a.i(1));
         while (y) {
           int64_t t = x % y;
           x = y;
           y = t;
         }
         a.result = Value::fromInt(x);
       }},
      {"function Lcm(a, b : Integer) : Integer", [](NativeArgs& a) {
         int64_t x = std::llabs(a.i(0)), y = std::llabs(a.i(1));
         int64_t g = x, h = y;
         while (h) {
           int64_t t = g % h;
           g = h;
           h = t;
         }
         // Divides before multiplying to keep the intermediate smaller: Lcm(4, 6) computes 4 / 2 *
         // 6 = 12. g is 0 only when both inputs are 0, and then the result is 0.
         a.result = Value::fromInt(g ? x / g * y : 0);
       }},
      {"function IsPrime(n : Integer) : Boolean", [](NativeArgs& a) {
         int64_t n = a.i(0);
         bool p = n >= 2;
         // Trial division up to the square root; numbers below 2 are never prime.
         for (int64_t k = 2; p && k * k <= n; ++k)
           if (n % k == 0) p = false;
         a.result = Value::fromBool(p);
       }},
      {"function LeastFactor(n : Integer) : Integer", [](NativeArgs& a) {
         int64_t n = a.i(0);
         int64_t r = n;
         // Returns 0 for n below 1 and 1 for 1; a prime has no factor up to its square root and so
         // returns itself. LeastFactor(91) is 7.
         if (n <= 1) r = n < 1 ? 0 : 1;
         else
           for (int64_t k = 2; k * k <= n; ++k)
             if (n % k == 0) {
               r = k;
               break;
             }
         a.result = Value::fromInt(r);
       }},
      {"procedure DivMod(dividend, divisor : Integer; var quotient, remainder : Integer)", [](NativeArgs& a) {
         int64_t x = a.i(0), y = a.i(1);
         if (y == 0) a.fail("Division by zero");
         // C++ division truncates toward zero, and the remainder takes the dividend's sign:
         // DivMod(-7, 2) gives -3 and -1.
         setVar(a, 2, Value::fromInt(x / y));
         setVar(a, 3, Value::fromInt(x % y));
       }},
      {"function IntLog2(v : Integer) : Integer", [](NativeArgs& a) {
         // Floor of the base-2 logarithm of the unsigned bits: IntLog2(8) is 3, 0 gives -1, and
         // any negative gives 63.
         uint64_t v = static_cast<uint64_t>(a.i(0));
         int r = -1;
         while (v) {
           v >>= 1;
           ++r;
         }
         a.result = Value::fromInt(r);
       }},
      // bits of a 64-bit integer, numbered from 0 (the lowest)
      {"function PopCount(v : Integer) : Integer",
       [](NativeArgs& a) { a.result = Value::fromInt(std::popcount(static_cast<uint64_t>(a.i(0)))); }},
      {"function TestBit(v : Integer; bit : Integer) : Boolean",
       [](NativeArgs& a) { a.result = Value::fromBool((static_cast<uint64_t>(a.i(0)) & bitMask(a, a.i(1))) != 0); }},
      {"procedure SetBit(var v : Integer; bit : Integer; state : Boolean = True)", [](NativeArgs& a) {
         uint64_t m = bitMask(a, a.i(1)), v = static_cast<uint64_t>(a.i(0));
         // With state True the bit is set, otherwise cleared. The mask is built first, so a bad
         // bit number fails before anything is written.
         setVar(a, 0, Value::fromInt(static_cast<int64_t>(a.b(2) ? v | m : v & ~m)));
       }},
      {"procedure ClearBit(var v : Integer; bit : Integer)", [](NativeArgs& a) {
         uint64_t m = bitMask(a, a.i(1));
         setVar(a, 0, Value::fromInt(static_cast<int64_t>(static_cast<uint64_t>(a.i(0)) & ~m)));
       }},
      {"procedure ToggleBit(var v : Integer; bit : Integer)", [](NativeArgs& a) {
         uint64_t m = bitMask(a, a.i(1));
         // Flips the bit with XOR, so two ToggleBit calls restore the value.
         setVar(a, 0, Value::fromInt(static_cast<int64_t>(static_cast<uint64_t>(a.i(0)) ^ m)));
       }},
      // great-circle distance between two points given in degrees, on a sphere of the given radius
      // (the Earth's mean radius in kilometres by default)
      {"function Haversine(lat1, lon1, lat2, lon2 : Float; radius : Float = 6371) : Float", [](NativeArgs& a) {
         const double k = M_PI / 180.0;
         double lat1 = a.f(0) * k, lat2 = a.f(2) * k;
         // Both the latitude difference and the longitude difference are converted to radians
         // before halving.
         double sLat = std::sin((lat2 - lat1) / 2), sLon = std::sin((a.f(3) - a.f(1)) * k / 2);
         double h = sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLon * sLon;
         // Rounding can push h slightly above 1, and min keeps the argument of asin inside its
         // domain. The radius comes from the fifth argument.
         a.result = Value::fromFloat(2 * a.f(4) * std::asin(std::min(1.0, std::sqrt(h))));
       }},
      {"function ArrayDotProduct(const a, b : array of Float) : Float", [](NativeArgs& a) {
         const std::vector<Value>& x = arrayRef(a, 0);
         const std::vector<Value>& y = arrayRef(a, 1);
         // Arrays of different lengths fail; two empty arrays give 0.
         if (x.size() != y.size())
           a.fail("Arrays of different lengths (" + std::to_string(x.size()) + " and " + std::to_string(y.size()) + ")");
         a.result = Value::fromFloat(dotProduct(x, 0, y, 0, x.size()));
       }},
      {"function ArrayDotProduct(const a, b : array of Float; offsetA, offsetB, count : Integer) : Float", [](NativeArgs& a) {
         const std::vector<Value>& x = arrayRef(a, 0);
         const std::vector<Value>& y = arrayRef(a, 1);
         int64_t oa = a.i(2), ob = a.i(3), n = a.i(4);
         // Both ranges must lie wholly inside their arrays. A count of 0 at an offset equal to the
         // length passes and gives 0.
         if (oa < 0 || ob < 0 || n < 0 || oa + n > static_cast<int64_t>(x.size()) || ob + n > static_cast<int64_t>(y.size()))
           a.fail("Range of " + std::to_string(n) + " elements at " + std::to_string(oa) + " and " + std::to_string(ob) +
                  " is outside the arrays (" + std::to_string(x.size()) + " and " + std::to_string(y.size()) + " elements)");
         a.result = Value::fromFloat(dotProduct(x, static_cast<size_t>(oa), y, static_cast<size_t>(ob), static_cast<size_t>(n)));
       }},
      {"function Random : Float", [](NativeArgs& a) { a.result = Value::fromFloat(randFloat(a.c)); }},
      {"function RandomInt(range : Integer) : Integer", [](NativeArgs& a) {
         int64_t n = a.i(0);
         // The result is in 0..range-1 and is taken with a modulo; a range of 0 or less gives 0.
         a.result = Value::fromInt(n <= 0 ? 0 : static_cast<int64_t>(nextRand(a.c) % static_cast<uint64_t>(n)));
       }},
      {"function RandG(mean, stdDev : Float) : Float", [](NativeArgs& a) {
         double u1 = randFloat(a.c), u2 = randFloat(a.c);
         // Box-Muller transform. u1 can be exactly 0, which would make log infinite, so it is
         // raised to a tiny positive value.
         if (u1 < 1e-300) u1 = 1e-300;
         a.result = Value::fromFloat(a.f(0) + a.f(1) * std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2));
       }},
      {"procedure SetRandSeed(seed : Integer)", [](NativeArgs& a) {
         // Stores the seed as the generator state, so RandSeed then returns it until the next draw
         // moves it on.
         a.c.randSeed = static_cast<uint64_t>(a.i(0));
       }},
      {"function RandSeed : Integer; deprecated", [](NativeArgs& a) { a.result = Value::fromInt(static_cast<int64_t>(a.c.randSeed)); }},
      {"procedure Randomize", [](NativeArgs& a) {
         struct timeval tv;
         gettimeofday(&tv, nullptr);
         // The seed comes from the wall clock's seconds and microseconds, so runs started at
         // different moments get different sequences.
         a.c.randSeed = static_cast<uint64_t>(tv.tv_sec) * 1000003ULL + static_cast<uint64_t>(tv.tv_usec);
       }},
      // variants
      {"function VarIsNull(const v : Variant) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(a.arg(0).t == VT::Null); }},
      {"function VarIsEmpty(const v : Variant) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(a.arg(0).t == VT::Empty); }},
      // a variant that holds something (not Unassigned)
      {"function Defined(const v : Variant) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(a.arg(0).t != VT::Empty); }},
      {"function VarIsClear(const v : Variant) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(a.arg(0).t == VT::Empty); }},
      {"function VarIsStr(const v : Variant) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(a.arg(0).t == VT::Str); }},
      {"function VarIsNumeric(const v : Variant) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(a.arg(0).isNumber()); }},
      {"function VarType(const v : Variant) : Integer", [](NativeArgs& a) {
         // Indexed by the ordinal of the value's VT type. JSON values are mapped apart, and any
         // type past the table gives 12.
         static const int codes[] = {0, 20, 5, 11, 258, 8204, 36, 9, 0, 13, 13, 1, 9};
         auto k = static_cast<size_t>(a.arg(0).t);
         a.result = Value::fromInt(a.arg(0).t == VT::Json ? 13 : k < std::size(codes) ? codes[k] : 12);
       }},
      {"procedure VarClear(var v : Variant)", [](NativeArgs& a) { setVar(a, 0, Value()); }},
      {"function VarIsArray(const v : Variant) : Boolean", [](NativeArgs& a) {
         const Value& v = a.arg(0);
         // Dynamic arrays and JSON arrays count as arrays; static arrays do not.
         a.result = Value::fromBool((v.t == VT::Arr && v.h && !static_cast<const ArrayObj*>(v.h.get())->isStatic) ||
                                    (v.t == VT::Json && v.h && static_cast<const JsonObj*>(v.h.get())->kind == JsonObj::Kind::Array));
       }},
      {"function VarAsType(const v : Variant; varType : Integer) : Variant", [](NativeArgs& a) {
         const Value& v = a.arg(0);
         // Each group of listed codes converts the value to an integer, a float, a Boolean or a
         // string; 0 gives Unassigned and 1 gives Null.
         switch (a.i(1)) {
           case 0: a.result = Value(); break;
           case 1: a.result.t = VT::Null; break;
           case 2: case 3: case 16: case 17: case 18: case 19: case 20: case 21: a.result = Value::fromInt(valueToInt(v, a.at)); break;
           case 4: case 5: case 6: case 7: a.result = Value::fromFloat(valueToFloat(v, a.at)); break;
           case 11: a.result = Value::fromBool(valueToBool(v)); break;
           case 8: case 0x100: case 0x102: a.result = Value::fromStr(valueToStr(v)); break;
           // Any code not listed returns the value unchanged.
           default: a.result = v;
         }
       }},
      {"function VarToIntDef(const v : Variant; def : Integer) : Integer", [](NativeArgs& a) {
         Value& v = a.arg(0);
         int64_t r;
         // Floats are truncated, Booleans give 0 or 1, and strings are parsed. Null, unparsable
         // text and every other type give the default.
         if (v.t == VT::Int) r = v.i;
         else if (v.t == VT::Str && strToIntChecked(v.s, r)) {}
         else if (v.t == VT::Float) r = static_cast<int64_t>(v.f);
         else if (v.t == VT::Bool) r = v.b;
         else r = a.i(1);
         a.result = Value::fromInt(r);
       }},
      {"function VarToFloatDef(const v : Variant; def : Float) : Float", [](NativeArgs& a) {
         Value& v = a.arg(0);
         double r;
         std::string alt = v.t == VT::Str ? v.s : std::string();
         std::replace(alt.begin(), alt.end(), ',', '.');
         // A numeric string may use a comma as its decimal mark ("1,5" reads as 1.5). Null gives 0
         // here, where VarToIntDef would give the default.
         if (v.isNumber()) r = v.asFloat();
         else if (v.t == VT::Null) r = 0;
         else if (v.t == VT::Str && strToFloatChecked(alt, r)) {}
         else if (v.t == VT::Bool) r = v.b;
         else r = a.f(1);
         a.result = Value::fromFloat(r);
       }},
      // files
      {"function FileExists(const name : String) : Boolean", [](NativeArgs& a) {
         std::error_code ec;
         // Only a regular file counts, so a directory gives False. An error is caught in ec and
         // also gives False.
         a.result = Value::fromBool(fs::is_regular_file(a.s(0), ec));
       }},
      {"function DirectoryExists(const name : String) : Boolean", [](NativeArgs& a) {
         std::error_code ec;
         a.result = Value::fromBool(fs::is_directory(a.s(0), ec));
       }},
      {"function ExtractFilePath(const name : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         size_t p = s.find_last_of('/');
         // Keeps the trailing '/': "/a/b.txt" gives "/a/", and a bare name gives ''.
         a.result = Value::fromStr(p == std::string::npos ? "" : s.substr(0, p + 1));
       }},
      {"function ExtractFileDir(const name : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         size_t p = s.find_last_of('/');
         // Drops the trailing '/' except for the root: "/a/b.txt" gives "/a", and "/x" gives "/".
         a.result = Value::fromStr(p == std::string::npos ? "" : p == 0 ? "/" : s.substr(0, p));
       }},
      {"function ExtractFileName(const name : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         size_t p = s.find_last_of('/');
         a.result = Value::fromStr(p == std::string::npos ? s : s.substr(p + 1));
       }},
      {"function ExtractFileExt(const name : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         // Looks for the last '.' or '/', so a dot in a directory name is not taken for an
         // extension: "/a.d/file" gives '', and "f.txt" gives ".txt", dot included.
         size_t p = s.find_last_of("./");
         a.result = Value::fromStr(p == std::string::npos || s[p] != '.' ? "" : s.substr(p));
       }},
      {"function ChangeFileExt(const name, ext : String) : String", [](NativeArgs& a) {
         const std::string& s = a.s(0);
         size_t p = s.find_last_of("./");
         // The new extension is appended as given, so it must bring its own dot.
         std::string base = p == std::string::npos || s[p] != '.' ? s : s.substr(0, p);
         a.result = Value::fromStr(base + a.s(1));
       }},
      {"function IncludeTrailingPathDelimiter(const name : String) : String", [](NativeArgs& a) {
         std::string s = a.s(0);
         // An empty name becomes "/".
         if (s.empty() || s.back() != '/') s += '/';
         a.result = Value::fromStr(s);
       }},
      {"function ExcludeTrailingPathDelimiter(const name : String) : String", [](NativeArgs& a) {
         // Strips every trailing '/' but never the last remaining character, so "/" stays "/".
         std::string s = a.s(0);
         while (s.size() > 1 && s.back() == '/') s.pop_back();
         a.result = Value::fromStr(s);
       }},
      {"function ForceDirectories(const name : String) : Boolean", [](NativeArgs& a) {
         std::error_code ec;
         fs::create_directories(a.s(0), ec);
         // The result comes from checking afterwards, so a directory that already existed gives
         // True.
         a.result = Value::fromBool(fs::is_directory(a.s(0), ec));
       }},
      {"function CreateDir(const name : String) : Boolean", [](NativeArgs& a) {
         std::error_code ec;
         // create_directory returns false for a directory that already exists, so this gives False
         // there.
         a.result = Value::fromBool(fs::create_directory(a.s(0), ec) && !ec);
       }},
      {"function RemoveDir(const name : String) : Boolean", [](NativeArgs& a) {
         std::error_code ec;
         // std::filesystem::remove deletes only an empty directory; a directory with content fails
         // and gives False.
         a.result = Value::fromBool(fs::is_directory(a.s(0), ec) && fs::remove(a.s(0), ec) && !ec);
       }},
      {"function DeleteFile(const name : String) : Boolean", [](NativeArgs& a) {
         std::error_code ec;
         // Only regular files are deleted, so a directory given here is left alone and gives
         // False.
         a.result = Value::fromBool(fs::is_regular_file(a.s(0), ec) && fs::remove(a.s(0), ec) && !ec);
       }},
      {"function RenameFile(const oldName, newName : String) : Boolean", [](NativeArgs& a) {
         std::error_code ec;
         // never replace an existing file
         if (fs::exists(a.s(1), ec) || !fs::exists(a.s(0), ec)) {
           a.result = Value::fromBool(false);
           return;
         }
         // Reached only when the source exists and the target does not; any error from the rename
         // gives False.
         fs::rename(a.s(0), a.s(1), ec);
         a.result = Value::fromBool(!ec);
       }},
      {"function CopyFile(const src, dest : String; failIfExists : Boolean = True) : Boolean", [](NativeArgs& a) {
         std::string error;
         // The error text is discarded, and the script sees only the Boolean.
         a.result = Value::fromBool(copyRegularFile(a.s(0), a.s(1), a.b(2), error));
       }},
      {"function FileSize(const name : String) : Integer", [](NativeArgs& a) {
         struct stat st;
         // -1 when stat fails. stat follows symbolic links, so a link reports its target's size.
         a.result = Value::fromInt(::stat(a.s(0).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1);
       }},
      {"function FileDateTime(const name : String) : TDateTime", [](NativeArgs& a) {
         bool ok;
         double t = fileTime(a.s(0), ok);
         // 0 when the file cannot be stat'ed.
         a.result = Value::fromFloat(ok ? t : 0);
       }},
      {"function EnumerateDir(const path, mask : String; recursive : Boolean) : array of String", [](NativeArgs& a) {
         std::vector<std::string> names;
         std::error_code ec;
         // An empty mask matches every file.
         std::string mask = a.s(1).empty() ? "*" : a.s(1);
         auto consider = [&](const fs::directory_entry& e) {
           std::error_code ec2;
           // Only regular files are listed; directories are walked but never listed themselves.
           if (!e.is_regular_file(ec2)) return;
           if (wildcardMatch(mask.c_str(), e.path().filename().string().c_str())) names.push_back(e.path().string());
         };
         if (a.b(2)) {
           // Unreadable directories are skipped. Any other error ends the walk, and the names
           // found so far are kept.
           for (fs::recursive_directory_iterator it(a.s(0), fs::directory_options::skip_permission_denied, ec), end; !ec && it != end; it.increment(ec))
             consider(*it);
         } else {
           for (fs::directory_iterator it(a.s(0), ec), end; !ec && it != end; it.increment(ec)) consider(*it);
         }
         // The full paths are sorted, so the order does not depend on the order the directory
         // returns its entries.
         std::sort(names.begin(), names.end());
         a.result = strArray(names);
       }},
      {"function LoadStringFromFile(const name : String) : String", [](NativeArgs& a) { a.result = Value::fromStr(readFile(a, a.s(0))); }},
      {"procedure SaveStringToFile(const name, text : String)", [](NativeArgs& a) { writeFile(a, a.s(0), a.s(1), false); }},
      {"procedure AppendStringToFile(const name, text : String)", [](NativeArgs& a) { writeFile(a, a.s(0), a.s(1), true); }},
      {"function ReadLines(const name : String) : array of String", [](NativeArgs& a) {
         // Reads through readFile, so the same limits, the cancel check and the byte-order mark
         // removal apply.
         std::string s = readFile(a, a.s(0));
         std::vector<std::string> lines;
         size_t p = 0;
         while (p < s.size()) {
           size_t q = s.find('\n', p);
           std::string line = s.substr(p, q == std::string::npos ? std::string::npos : q - p);
           // Lines may end in LF or CR LF: "a\r\nb\n" gives ["a", "b"]. A final newline adds no
           // empty line, and an empty file gives an empty array.
           if (!line.empty() && line.back() == '\r') line.pop_back();
           lines.push_back(line);
           if (q == std::string::npos) break;
           p = q + 1;
         }
         a.result = strArray(lines);
       }},
      // dialogs
      {"procedure ShowMessage(const msg : String)", [](NativeArgs& a) {
         // A run without a dialogs object fails with a runtime error instead of showing anything.
         if (!a.c.dialogs) a.fail("No dialogs available");
         MeterQuiet quiet;  // the host's dialog code is never refused memory half-way
         a.c.dialogs->showMessage(a.s(0));
       }},
      {"function InputBox(const caption, prompt, default : String) : String", [](NativeArgs& a) {
         if (!a.c.dialogs) a.fail("No dialogs available");
         std::string v = a.s(2);
         bool asked;
         {
           MeterQuiet quiet;
           asked = a.c.dialogs->inputQuery(a.s(0), a.s(1), v);
         }
         // A cancelled dialog may have changed v, so the default is put back.
         if (!asked) v = a.s(2);
         a.result = Value::fromStr(v);
       }},
      {"function InputQuery(const caption, prompt : String; var value : String) : Boolean", [](NativeArgs& a) {
         if (!a.c.dialogs) a.fail("No dialogs available");
         std::string v = a.s(2);
         bool ok;
         {
           MeterQuiet quiet;
           ok = a.c.dialogs->inputQuery(a.s(0), a.s(1), v);
         }
         // The var parameter changes only when the user confirms.
         if (ok) setVar(a, 2, Value::fromStr(v));
         a.result = Value::fromBool(ok);
       }},
      {"function Ord(const s : String) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(firstCodePoint(a.s(0))); }},
      // a stop for a debugger; runs on without one
      {"procedure DebugBreak", [](NativeArgs&) {}},
  };
  return d;
}

}  // namespace

const std::vector<NativeDecl>& libraryDecls() {
  // Built once, the first time it is needed; the function-local static then returns the same
  // vector for the rest of the program.
  static const std::vector<NativeDecl> decls = [] {
    std::vector<NativeDecl> d = makeDecls();
    std::vector<NativeDecl> t = dateTimeDecls();
    // The date and time routines come after all the other library routines in the table.
    d.insert(d.end(), t.begin(), t.end());
    return d;
  }();
  return decls;
}

}  // namespace vscript
