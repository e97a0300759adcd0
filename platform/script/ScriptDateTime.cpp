// The date/time unit: TDateTime values (days since 1899-12-30, local time unless a zone says
// otherwise), encoding and decoding, calendar arithmetic, formatting and parsing with the run's
// FormatSettings, ISO 8601 and RFC 822 text, Unix time and local/UTC conversion.
#include <sys/time.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <thread>

#include "ScriptLibrary.h"

namespace vscript {

namespace {

// TDateTime of 1970-01-01 (days since 1899-12-30), so a count of days since 1970 plus this is a
// TDateTime; e.g. dateValue(1970, 1, 1) is 0 + 25569.
constexpr double kUnixEpoch = 25569.0;
constexpr int64_t kMsPerDay = 86400000;
const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Default does not name a zone itself: zoneOf replaces it with the run's setting held in
// a.c.dates.zone, and only kUTC changes any value in toZone and fromZone.
enum Zone { kDefault = 0, kLocal = 1, kUTC = 2 };

// Raises the script exception EConvertError as a thrown ScriptRaise, so it never returns; the call
// site's file, line and column are copied only when a.at is set.
[[noreturn]] void convertError(NativeArgs& a, const std::string& msg) {
  ScriptRaise r;
  r.message = msg;
  r.className = "EConvertError";
  if (a.at) {
    r.line = a.at->line;
    r.col = a.at->col;
    r.file = a.at->file;
  }
  throw r;
}

// Writes a result into a var parameter: when the argument slot holds a reference, the value goes
// through it to the caller's variable; otherwise the slot itself is replaced.
void setVar(NativeArgs& a, int k, Value v) {
  Value& slot = a.args[k];
  if (slot.t == VT::Ref) *slot.ref = std::move(v);
  else slot = std::move(v);
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int64_t y, int64_t m) {
  // Indexed by m - 1, so m must be 1..12; callers check the month first (validDate, DaysInMonth)
  // or build it in that range (incMonths).
  static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return dim[m - 1] + (m == 2 && isLeap(y) ? 1 : 0);
}

// Counts days from 1970-01-01 to a proleptic Gregorian date. Moving January and February to the
// end of the previous year puts the leap day last, and 400-year eras of 146097 days keep negative
// years exact. Trace of 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097
// + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: splits a day count from 1970-01-01 into year, month 1..12 and day,
// using the same March-based year and 400-year eras, so civilFromDays(daysFromCivil(y, m, d))
// gives back y, m, d.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

// The only calendar range this unit accepts for encoding and parsing: years 1..9999 with the
// month's real length, so 2023-02-29 fails and 2024-02-29 passes.
bool validDate(int64_t y, int64_t m, int64_t d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m); }

double dateValue(int64_t y, int64_t m, int64_t d) {
  // No validation here: callers that take user input go through validDate or encodeDate first.
  return static_cast<double>(daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + static_cast<int64_t>(kUnixEpoch));
}

double encodeDate(NativeArgs& a, int64_t y, int64_t m, int64_t d) {
  if (!validDate(y, m, d)) convertError(a, "Invalid date");
  return dateValue(y, m, d);
}

// Fraction of a day; e.g. 12:00:00.000 gives 43200000 / 86400000 = 0.5. Values over the usual
// ranges are not rejected here.
double timeValue(int64_t h, int64_t n, int64_t s, int64_t ms) { return (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / kMsPerDay; }

// Broken-down TDateTime; its defaults are TDateTime 0, 1899-12-30, a Saturday (dow 6).
struct DT {
  int64_t y = 1899;
  unsigned mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0, dow = 6;  // dow: 0 = Sunday
};

DT decode(double dt) {
  DT r;
  // outside years 1..9999 there is no calendar date: use the epoch
  if (!std::isfinite(dt) || std::fabs(dt) > 2958466.0) dt = 0;
  double days = std::floor(dt);
  // The fraction is rounded to whole milliseconds, so a value a hair below midnight can round to a
  // full day; that case is carried into the next date below, giving 00:00:00.000 rather than hour
  // 24.
  auto msTotal = static_cast<int64_t>(std::llround((dt - days) * kMsPerDay));
  if (msTotal >= kMsPerDay) {
    msTotal -= kMsPerDay;
    days += 1;
  }
  // z counts days from 1970-01-01, the base that civilFromDays uses.
  int64_t z = static_cast<int64_t>(days) - static_cast<int64_t>(kUnixEpoch);
  civilFromDays(z, r.y, r.mo, r.d);
  r.h = static_cast<unsigned>(msTotal / 3600000);
  r.mi = static_cast<unsigned>(msTotal / 60000 % 60);
  r.s = static_cast<unsigned>(msTotal / 1000 % 60);
  r.ms = static_cast<unsigned>(msTotal % 1000);
  // 1970-01-01 was a Thursday, so z = 0 must give 4; the + 11 keeps the sum positive for negative
  // z, whose remainder lies in -6..0. E.g. z = -1 gives (-1 + 11) % 7 = 3, Wednesday.
  r.dow = static_cast<unsigned>(((z % 7) + 11) % 7);
  return r;
}

// Time-of-day part, always in 0..1, also for negative values: -0.25 gives 0.75.
double fracOf(double d) { return d - std::floor(d); }

// ---- clocks and zones

double unixNow() {
  // Wall-clock seconds since 1970 in UTC, with microseconds as a fraction.
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

double utcToLocal(double dt) {
  // Seconds since 1970 of the value read as UTC; a non-finite or huge value is returned unchanged
  // so the time_t cast and localtime_r stay in range.
  double secs = std::round((dt - kUnixEpoch) * 86400.0);
  if (!std::isfinite(secs) || std::fabs(secs) > 1e14) return dt;
  auto t = static_cast<time_t>(secs);
  struct tm lt;
  localtime_r(&t, &lt);
  // tm_gmtoff is the local offset from UTC in seconds at that instant (daylight saving included);
  // e.g. +3600 adds 1/24 day.
  return dt + static_cast<double>(lt.tm_gmtoff) / 86400.0;
}

// Offset of local time from UTC, in seconds, at local wall time dt.
long localOffsetAt(double dt) {
  // Same range guard as utcToLocal; out of range counts as offset 0, leaving the value unchanged
  // in localToUtc.
  double secs = std::round((dt - kUnixEpoch) * 86400.0);
  if (!std::isfinite(secs) || std::fabs(secs) > 1e14) return 0;
  // The local wall time is first read as if it were UTC to get a guessed instant; its offset is
  // subtracted to get near the real instant, and the offset is asked again there, so a
  // daylight-saving change between the guess and the real instant is taken into account.
  auto guess = static_cast<time_t>(secs);
  struct tm lt;
  localtime_r(&guess, &lt);
  auto t2 = static_cast<time_t>(secs - static_cast<double>(lt.tm_gmtoff));
  localtime_r(&t2, &lt);
  return lt.tm_gmtoff;
}

// Subtracts the offset found at that wall time; e.g. 12:00 local at +3600 becomes 11:00 UTC.
double localToUtc(double dt) { return dt - static_cast<double>(localOffsetAt(dt)) / 86400.0; }

// Current local time: now in UTC as a TDateTime, then shifted by the offset in force now.
double nowLocal() { return utcToLocal(unixNow() / 86400.0 + kUnixEpoch); }

// A missing or Default zone argument at index k falls back to the run's zone setting; kLocal or
// kUTC given by the script is used as is.
int zoneOf(NativeArgs& a, int k) {
  int z = k < a.n ? static_cast<int>(a.i(k)) : kDefault;
  return z == kDefault ? a.c.dates.zone : z;
}
// A local value shown in the zone, and a value read in the zone made local.
double toZone(double dt, int zone) { return zone == kUTC ? localToUtc(dt) : dt; }
// Values read in UTC are moved to local time; with the local zone they pass unchanged. toZone does
// the reverse for output.
double fromZone(double dt, int zone) { return zone == kUTC ? utcToLocal(dt) : dt; }

// 0 stands for "now" in the calendar questions
double orNow(double dt) { return dt == 0 ? nowLocal() : dt; }

// ---- formatting

std::string pad(int64_t v, size_t n) {
  // Zero-pads on the left to at least n digits; longer numbers are kept whole, e.g. pad(12345, 4)
  // is "12345".
  std::string s = std::to_string(v);
  while (s.size() < n) s = "0" + s;
  return s;
}

std::string lowerAscii(std::string s) {
  // Byte-wise ASCII lowering, used so pattern letters and names match in any case.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string formatDateTime(const DateSettings& st, const std::string& fmt, double dt, int zone) {
  // dt is already shifted to the wanted zone by the caller; the zone parameter here only decides
  // the text of the 'u' token.
  DT t = decode(dt);
  std::string out;
  // lf is a lowered copy of fmt, same length, so tokens are matched case-insensitively by index
  // while literal characters and the AM/PM case come from fmt.
  std::string lf = lowerAscii(fmt);
  // Decided once for the whole pattern, so hours are shown 1..12 even when the marker comes after
  // them, as in "h:nn am/pm".
  bool twelve = lf.find("am/pm") != std::string::npos || lf.find("a/p") != std::string::npos || lf.find("ampm") != std::string::npos;
  // Set after an hour token so a following m or mm means minutes; spaces and colons keep it, any
  // other literal clears it. E.g. "hh:mm" shows minutes, "hh-mm" shows the month.
  bool lastWasHour = false;
  for (size_t i = 0; i < fmt.size();) {
    char c = fmt[i];
    char lc = lf[i];
    auto run = [&](char ch) {
      size_t n = 0;
      while (i + n < fmt.size() && lf[i + n] == ch) ++n;
      return n;
    };
    // Quoted text is copied without its quotes; a quote with no closing partner copies the rest of
    // the pattern.
    if (c == '"' || c == '\'') {
      size_t j = fmt.find(c, i + 1);
      if (j == std::string::npos) j = fmt.size();
      out += fmt.substr(i + 1, j - i - 1);
      i = j + 1;
      continue;
    }
    if (lf.compare(i, 5, "am/pm") == 0) {
      // keeps the pattern's case
      std::string w = t.h < 12 ? fmt.substr(i, 2) : std::string(1, fmt[i + 3]) + fmt[i + 4];
      out += w;
      i += 5;
      continue;
    }
    if (lf.compare(i, 3, "a/p") == 0) {
      // "A/P" gives "A" or "P" in the pattern's case.
      out += t.h < 12 ? fmt[i] : fmt[i + 2];
      i += 3;
      continue;
    }
    if (lf.compare(i, 4, "ampm") == 0) {
      bool am = (t.h < 12) != (t.h % 12 == 0);
      out += am ? st.am : st.pm;
      i += 4;
      continue;
    }
    size_t n;
    switch (lc) {
      case 'y':
        n = run('y');
        // yyyy gives the four-digit year, yy its last two digits; e.g. 2007 as yy is "07".
        if (n >= 4) out += pad(t.y, 4);
        else if (n >= 2) out += pad(t.y % 100, 2);
        if (n == 3 || n == 1) out += c;
        i += n;
        lastWasHour = false;
        break;
      case 'm':
        n = run('m');
        // Minutes only right after an hour token; otherwise m/mm are the month number, mmm its
        // first three letters and mmmm the full English name.
        if (lastWasHour && n <= 2) out += n == 2 ? pad(t.mi, 2) : std::to_string(t.mi);
        else if (n >= 4) out += kMonths[t.mo - 1];
        else if (n == 3) out += std::string(kMonths[t.mo - 1]).substr(0, 3);
        else out += n == 2 ? pad(t.mo, 2) : std::to_string(t.mo);
        i += n;
        lastWasHour = false;
        break;
      case 'd':
        n = run('d');
        // five and six name the short and the long date format
        if (n >= 6) out += formatDateTime(st, st.longDate, dt, zone);
        else if (n == 5) out += formatDateTime(st, st.shortDate, dt, zone);
        else if (n == 4) out += kDays[t.dow];
        else if (n == 3) out += std::string(kDays[t.dow]).substr(0, 3);
        else out += n == 2 ? pad(t.d, 2) : std::to_string(t.d);
        i += n;
        lastWasHour = false;
        break;
      case 'h': {
        n = run('h');
        unsigned h = t.h;
        if (twelve) {
          // 12-hour clock maps 0 to 12 and 13 to 1, so midnight shows 12 and 13:00 shows 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        out += n >= 2 ? pad(h, 2) : std::to_string(h);
        i += n;
        lastWasHour = true;
        break;
      }
      case 'c':
        // the short date, and the long time unless the time is midnight
        out += formatDateTime(st, st.shortDate, dt, zone);
        // Any non-zero time part, milliseconds included, adds the long time after a space;
        // midnight shows the date alone.
        if (t.h != 0 || t.mi != 0 || t.s != 0 || t.ms != 0) out += " " + formatDateTime(st, st.longTime, dt, zone);
        ++i;
        lastWasHour = false;
        break;
      case 't':
        n = run('t');
        // tt gives the long time pattern, a single t the short one.
        out += formatDateTime(st, n >= 2 ? st.longTime : st.shortTime, dt, zone);
        i += n;
        lastWasHour = false;
        break;
      case 'n':
        n = run('n');
        out += n >= 2 ? pad(t.mi, 2) : std::to_string(t.mi);
        i += n;
        lastWasHour = false;
        break;
      case 's':
        n = run('s');
        out += n >= 2 ? pad(t.s, 2) : std::to_string(t.s);
        i += n;
        lastWasHour = false;
        break;
      case 'z':
        n = run('z');
        // zzz pads milliseconds to three digits; z or zz print them unpadded, e.g. 5 ms as "5".
        out += n >= 3 ? pad(t.ms, 3) : std::to_string(t.ms);
        i += n;
        break;
      case 'u': {
        n = run('u');
        // The local offset is taken at the shown wall time, so it follows daylight saving; e.g.
        // +3600 gives 60 minutes and "UTC+01:00", -16200 gives "UTC-04:30".
        long off = zone == kUTC ? 0 : localOffsetAt(dt);
        if (zone == kUTC) {
          out += "UTC";
        } else {
          long m = std::labs(off) / 60;
          out += std::string("UTC") + (off < 0 ? "-" : "+") + pad(m / 60, 2) + ":" + pad(m % 60, 2);
        }
        i += n;
        break;
      }
      default:
        out += c;
        ++i;
        // Any other character is copied through; only whitespace and ':' keep an hour-minute link
        // alive.
        if (!std::isspace(static_cast<unsigned char>(c)) && c != ':') lastWasHour = false;
    }
  }
  return out;
}

std::string dateTimeText(const DateSettings& st, double dt, int zone) {
  // The default text form: short date, a space, then the long time.
  return formatDateTime(st, st.shortDate + " " + st.longTime, dt, zone);
}

// ---- parsing by pattern

struct Parsed {
  // -1 marks a date field not read; these fail validDate if a date is required, while time fields
  // default to 0.
  int64_t y = -1, mo = -1, d = -1, h = 0, mi = 0, s = 0, ms = 0;
  // pm holds what the am/pm token read so toDateTime can adjust the hour afterwards.
  int pm = -1;  // -1 none, 0 am, 1 pm
  // Set by any year, month or numeric day field, so a pattern with date parts requires a full
  // valid date.
  bool hasDate = false;
};

// Reads up to maxN ASCII digits from p, advancing p; no sign is accepted and zero digits read
// means failure. count reports how many were read.
bool readDigits(const std::string& s, size_t& p, size_t maxN, int64_t& out, size_t* count = nullptr) {
  size_t n = 0;
  int64_t v = 0;
  while (p < s.size() && n < maxN && std::isdigit(static_cast<unsigned char>(s[p]))) {
    v = v * 10 + (s[p] - '0');
    ++p;
    ++n;
  }
  if (count) *count = n;
  out = v;
  return n > 0;
}

bool readName(const std::string& s, size_t& p, const char* const* names, int count, int64_t& out) {
  // Case-insensitive against the English names; full names are tried first so "March" is not cut
  // after "Mar", then three-letter abbreviations. E.g. "Sept" misses "september", matches "sep"
  // and leaves "t" for the next token. out is the 1-based index.
  std::string rest = lowerAscii(s.substr(p));
  for (int k = 0; k < count; ++k) {
    std::string full = lowerAscii(names[k]);
    if (rest.compare(0, full.size(), full) == 0) {
      p += full.size();
      out = k + 1;
      return true;
    }
  }
  for (int k = 0; k < count; ++k) {
    std::string abbr = lowerAscii(names[k]).substr(0, 3);
    if (rest.compare(0, 3, abbr) == 0) {
      p += 3;
      out = k + 1;
      return true;
    }
  }
  return false;
}

// Walks pattern and text together, one token at a time; any mismatch returns false at once,
// leaving r partly filled.
bool parseByPattern(const DateSettings& st, const std::string& fmt, const std::string& text, Parsed& r) {
  std::string lf = lowerAscii(fmt);
  size_t p = 0;
  bool lastWasHour = false;
  for (size_t i = 0; i < fmt.size();) {
    char lc = lf[i];
    auto run = [&](char ch) {
      size_t n = 0;
      while (i + n < fmt.size() && lf[i + n] == ch) ++n;
      return n;
    };
    if (fmt[i] == '"' || fmt[i] == '\'') {
      size_t j = fmt.find(fmt[i], i + 1);
      if (j == std::string::npos) j = fmt.size();
      std::string lit = fmt.substr(i + 1, j - i - 1);
      // Quoted literals must match the text exactly, case included.
      if (text.compare(p, lit.size(), lit) != 0) return false;
      p += lit.size();
      i = j + 1;
      continue;
    }
    // All three marker forms accept the same input: "am"/"pm", the run's own am/pm words, or a
    // lone a/p letter, case-insensitively; len only says how much of the pattern to skip.
    if (lf.compare(i, 5, "am/pm") == 0 || lf.compare(i, 3, "a/p") == 0 || lf.compare(i, 4, "ampm") == 0) {
      size_t len = lf.compare(i, 5, "am/pm") == 0 ? 5 : lf.compare(i, 3, "a/p") == 0 ? 3 : 4;
      std::string rest = lowerAscii(text.substr(p));
      const std::string amW = lowerAscii(st.am), pmW = lowerAscii(st.pm);
      if (rest.compare(0, 2, "am") == 0 || (!amW.empty() && rest.compare(0, amW.size(), amW) == 0)) {
        r.pm = 0;
        p += rest.compare(0, 2, "am") == 0 ? 2 : amW.size();
      } else if (rest.compare(0, 2, "pm") == 0 || (!pmW.empty() && rest.compare(0, pmW.size(), pmW) == 0)) {
        r.pm = 1;
        p += rest.compare(0, 2, "pm") == 0 ? 2 : pmW.size();
      } else if (!rest.empty() && (rest[0] == 'a' || rest[0] == 'p')) {
        r.pm = rest[0] == 'p';
        ++p;
      } else {
        return false;
      }
      i += len;
      continue;
    }
    size_t n;
    switch (lc) {
      case 'y': {
        n = run('y');
        size_t got = 0;
        if (!readDigits(text, p, 4, r.y, &got)) return false;
        // One or two digits pivot at 50: "49" is 2049, "50" is 1950; three or four digits are
        // taken as they are.
        if (got <= 2) r.y += r.y < 50 ? 2000 : 1900;
        r.hasDate = true;
        i += n;
        lastWasHour = false;
        break;
      }
      case 'm':
        n = run('m');
        // Same minute rule as formatting: m/mm right after an hour reads minutes, mmm and longer
        // read a month name.
        if (lastWasHour && n <= 2) {
          if (!readDigits(text, p, 2, r.mi)) return false;
        } else if (n >= 3) {
          if (!readName(text, p, kMonths, 12, r.mo)) return false;
          r.hasDate = true;
        } else {
          if (!readDigits(text, p, 2, r.mo)) return false;
          r.hasDate = true;
        }
        i += n;
        lastWasHour = false;
        break;
      case 'd':
        n = run('d');
        if (n >= 3) {
          // A day name is read and checked but discarded; the date comes only from the numeric
          // fields.
          int64_t dummy;
          if (!readName(text, p, kDays, 7, dummy)) return false;
        } else {
          if (!readDigits(text, p, 2, r.d)) return false;
          r.hasDate = true;
        }
        i += n;
        lastWasHour = false;
        break;
      case 'h':
        n = run('h');
        if (!readDigits(text, p, 2, r.h)) return false;
        i += n;
        lastWasHour = true;
        break;
      case 'n':
        n = run('n');
        if (!readDigits(text, p, 2, r.mi)) return false;
        i += n;
        break;
      case 's':
        n = run('s');
        if (!readDigits(text, p, 2, r.s)) return false;
        i += n;
        break;
      case 'z': {
        n = run('z');
        size_t got = 0;
        if (!readDigits(text, p, 3, r.ms, &got)) return false;
        // Scaled as a decimal fraction: "5" gives 500 ms, "05" gives 50, "123" gives 123.
        for (; got < 3; ++got) r.ms *= 10;
        i += n;
        break;
      }
      default:
        // Whitespace in the pattern matches any amount of whitespace in the text, none included.
        if (std::isspace(static_cast<unsigned char>(fmt[i]))) {
          while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
        } else {
          // Every other pattern character must appear verbatim in the text.
          if (p >= text.size() || text[p] != fmt[i]) return false;
          ++p;
        }
        ++i;
    }
  }
  while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
  // Trailing whitespace is allowed, but any other leftover text fails the match.
  return p == text.size();
}

bool toDateTime(const Parsed& r, bool wantDate, double& out) {
  int64_t h = r.h;
  // 12-hour input: 1 pm becomes 13, 12 am becomes 0, 12 pm stays 12.
  if (r.pm == 1 && h < 12) h += 12;
  if (r.pm == 0 && h == 12) h = 0;
  // Range checks come after the am/pm adjustment, so "13 pm" passes as 13 while "25" fails.
  if (h > 23 || r.mi > 59 || r.s > 59 || r.ms > 999) return false;
  double date = 0;
  // With no date fields read and none required, the result is the time fraction alone, on day 0.
  if (wantDate || r.hasDate) {
    if (!validDate(r.y, r.mo, r.d)) return false;
    date = dateValue(r.y, r.mo, r.d);
  }
  out = date + timeValue(h, r.mi, r.s, r.ms);
  return true;
}

// kind: 0 date, 1 time, 2 date and time (the time part may be left out)
bool strToDateTime(const DateSettings& st, const std::string& text, int kind, double& out) {
  std::string s = text;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
  std::vector<std::string> patterns;
  // Patterns are tried in order and the first that both matches and gives a valid value wins; for
  // date and time, the forms with a time come before the bare dates.
  if (kind == 0) patterns = {st.shortDate, st.longDate};
  else if (kind == 1) patterns = {st.longTime, st.shortTime, "hh:nn:ss.zzz", "hh:nn:ss", "hh:nn"};
  else
    patterns = {st.shortDate + " " + st.longTime, st.shortDate + " " + st.shortTime, st.shortDate + " hh:nn:ss.zzz",
                st.shortDate + " hh:nn:ss", st.shortDate, st.longDate + " " + st.longTime, st.longDate};
  for (const std::string& f : patterns) {
    Parsed r;
    if (parseByPattern(st, f, s, r) && toDateTime(r, kind != 1, out)) {
      if (kind == 1) out = fracOf(out);
      return true;
    }
  }
  return false;
}

// ---- ISO 8601

struct IsoReader {
  NativeArgs& a;
  const std::string& s;
  size_t p = 0;
  [[noreturn]] void fail(const std::string& msg) { convertError(a, msg); }
  bool more() const { return p < s.size(); }
  char peekc() const { return p < s.size() ? s[p] : '\0'; }
  // Needs exactly n digits; running out or meeting another character raises EConvertError naming
  // the character's code.
  int64_t digits(size_t n) {
    int64_t v = 0;
    for (size_t k = 0; k < n; ++k) {
      if (p >= s.size()) fail("Unexpected end of text instead of digit");
      char c = s[p];
      if (!std::isdigit(static_cast<unsigned char>(c)))
        fail("Unexpected character (" + std::to_string(static_cast<unsigned char>(c)) + ") instead of digit");
      v = v * 10 + (c - '0');
      ++p;
    }
    return v;
  }
};

double iso8601ToDateTime(NativeArgs& a, const std::string& s) {
  // Empty text gives TDateTime 0 rather than an error.
  if (s.empty()) return 0;
  IsoReader r{a, s};
  int64_t y = r.digits(4);
  int64_t mo, d;
  // A dash after the year selects YYYY-MM-DD; otherwise the compact YYYYMMDD form is read.
  bool extended = r.peekc() == '-';
  if (extended) {
    ++r.p;
    mo = r.digits(2);
    if (r.peekc() != '-') r.fail("\"-\" expected after month");
    ++r.p;
    d = r.digits(2);
  } else {
    mo = r.digits(2);
    d = r.digits(2);
  }
  if (!validDate(y, mo, d)) r.fail("Invalid argument to date encode");
  double dt = dateValue(y, mo, d);
  // A date with nothing after it is returned as written, with no zone shift.
  if (!r.more()) return dt;
  char sep = r.peekc();
  // Date and time may be split by T, t or a space.
  if (sep != 'T' && sep != 't' && sep != ' ') r.fail("\"T\" expected after date");
  ++r.p;
  int64_t h = r.digits(2), mi = 0, sec = 0, ms = 0;
  // A colon after the hour selects hh:mm[:ss]; without it hhmm[ss]. Mixing the forms raises an
  // error below.
  bool colon = r.peekc() == ':';
  if (colon) ++r.p;
  mi = r.digits(2);
  if (r.peekc() == ':') {
    if (!colon) r.fail("Unexpected \":\" after minutes");
    ++r.p;
    sec = r.digits(2);
  } else if (colon && std::isdigit(static_cast<unsigned char>(r.peekc()))) {
    r.fail("\":\" expected after minutes");
  } else if (!colon && std::isdigit(static_cast<unsigned char>(r.peekc()))) {
    sec = r.digits(2);
  }
  // Fraction of a second with '.' or ',': digits weigh 100, 10 and 1 ms, so ".5" gives 500 ms and
  // ".123" gives 123; further digits are read but add less than 1 and are truncated away.
  if (r.peekc() == '.' || r.peekc() == ',') {
    ++r.p;
    double scale = 100;
    while (std::isdigit(static_cast<unsigned char>(r.peekc()))) {
      ms += static_cast<int64_t>((r.s[r.p] - '0') * scale);
      scale /= 10;
      ++r.p;
    }
  }
  // Hour 24 passes, so "T24:00" lands on the next day's midnight.
  if (h > 24 || mi > 59 || sec > 59) r.fail("Invalid argument to time encode");
  dt += timeValue(h, mi, sec, ms);
  if (!r.more()) return dt;
  char z = r.peekc();
  // Z leaves the value as read; it stays in UTC terms, with no shift to local time.
  if (z == 'Z' || z == 'z') {
    ++r.p;
  } else if (z == '+' || z == '-') {
    ++r.p;
    int64_t oh = r.digits(2), om = 0;
    if (r.more()) {
      if (r.peekc() == ':') {
        if (!colon) r.digits(1);  // a basic time with an extended offset
        ++r.p;
      } else if (colon) {
        r.fail("\":\" expected after offset hours");
      }
      om = r.digits(2);
    }
    // The offset moves the value to UTC: "+02:00" subtracts 120 / 1440 day, "-05:30" adds 330 /
    // 1440.
    double off = (oh * 60 + om) / 1440.0;
    dt += z == '+' ? -off : off;
  } else {
    r.fail("Unsupported or invalid ISO8601 format");
  }
  // Anything after the zone designator is rejected.
  if (r.more()) r.fail("Unsupported or invalid ISO8601 format");
  return dt;
}

std::string dateTimeToIso8601(double dt, const std::string& prec) {
  // The value is written as given, not converted; the trailing Z is always added.
  DT t = decode(dt);
  std::string out = pad(t.y, 4) + "-" + pad(t.mo, 2) + "-" + pad(t.d, 2) + "T" + pad(t.h, 2) + ":" + pad(t.mi, 2);
  std::string p = lowerAscii(prec);
  // "msec" always writes seconds and milliseconds; "sec" always writes seconds; otherwise seconds
  // appear only when non-zero, e.g. 12:30:00 gives "T12:30Z" and 12:30:15 gives "T12:30:15Z".
  if (p == "msec") out += ":" + pad(t.s, 2) + "." + pad(t.ms, 3);
  else if (p == "sec" || t.s != 0) out += ":" + pad(t.s, 2);
  return out + "Z";
}

// ---- RFC 822

std::string dateTimeToRfc822(double utc) {
  // The value is expected in UTC; e.g. 25569.0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
  DT t = decode(utc);
  return std::string(kDays[t.dow]).substr(0, 3) + ", " + pad(t.d, 2) + " " + std::string(kMonths[t.mo - 1]).substr(0, 3) + " " +
         pad(t.y, 4) + " " + pad(t.h, 2) + ":" + pad(t.mi, 2) + ":" + pad(t.s, 2) + " GMT";
}

double rfc822ToDateTime(NativeArgs& a, const std::string& text) {
  std::string s = text;
  size_t comma = s.find(',');
  // Everything up to the comma, such as a day name, is dropped unchecked.
  if (comma != std::string::npos) s = s.substr(comma + 1);
  size_t p = 0;
  auto skip = [&] {
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
  };
  int64_t d, mo, y, h = 0, mi = 0, sec = 0;
  skip();
  if (!readDigits(s, p, 2, d)) convertError(a, "Invalid RFC 822 date \"" + text + "\"");
  skip();
  if (!readName(s, p, kMonths, 12, mo)) convertError(a, "Invalid RFC 822 date \"" + text + "\"");
  skip();
  size_t got = 0;
  if (!readDigits(s, p, 4, y, &got)) convertError(a, "Invalid RFC 822 date \"" + text + "\"");
  // Same two-digit year pivot as pattern parsing: "99" is 1999, "07" is 2007.
  if (got <= 2) y += y < 50 ? 2000 : 1900;
  skip();
  // The time is optional and read leniently: missing minutes or seconds stay 0 and separators are
  // skipped only when present.
  if (readDigits(s, p, 2, h)) {
    if (p < s.size() && s[p] == ':') ++p;
    readDigits(s, p, 2, mi);
    if (p < s.size() && s[p] == ':') {
      ++p;
      readDigits(s, p, 2, sec);
    }
  }
  skip();
  double off = 0;
  std::string zone = s.substr(p);
  // Only a numeric +hhmm or -hhmm offset counts; any other zone text, such as GMT, adds no offset
  // and is not checked.
  if (!zone.empty() && (zone[0] == '+' || zone[0] == '-')) {
    size_t q = 1;
    int64_t hhmm = 0;
    readDigits(zone, q, 4, hhmm);
    // E.g. "+0130": hhmm 130 gives 1 * 60 + 30 = 90 minutes, 90 / 1440 day.
    off = (hhmm / 100 * 60 + hhmm % 100) / 1440.0;
    if (zone[0] == '-') off = -off;
  }
  if (!validDate(y, mo, d) || h > 23 || mi > 59 || sec > 59) convertError(a, "Invalid RFC 822 date \"" + text + "\"");
  // Subtracting the offset gives UTC; the caller converts it to local time.
  return dateValue(y, mo, d) + timeValue(h, mi, sec, 0) - off;
}

// ---- calendar

double incMonths(NativeArgs& a, double dt, int64_t months) {
  DT t = decode(dt);
  // Zero-based month count; the year step uses floor division so going back works. E.g. January
  // (mo 1) minus one month: m = -1, the year drops by 1 and m becomes 12.
  int64_t m = static_cast<int64_t>(t.mo) - 1 + months;
  int64_t y = t.y + (m >= 0 ? m / 12 : (m - 11) / 12);
  m = ((m % 12) + 12) % 12 + 1;
  // The day is clamped to the target month's length: January 31 plus one month is February 28 or
  // 29.
  int64_t day = std::min<int64_t>(t.d, daysInMonth(y, m));
  // The time of day is kept; encodeDate raises when the year leaves 1..9999.
  return encodeDate(a, y, m, day) + fracOf(dt);
}

// ISO 8601 week: weeks start on Monday; week 1 holds the year's first Thursday.
void isoWeek(double dt, int64_t& week, int64_t& year) {
  DT t = decode(dt);
  int64_t days = static_cast<int64_t>(std::floor(dt));
  // Monday is 1 and Sunday 7, so thursday is the Thursday of the same Monday-to-Sunday week; that
  // Thursday's year is the week's year.
  int isoDow = t.dow == 0 ? 7 : static_cast<int>(t.dow);
  int64_t thursday = days - isoDow + 4;
  DT th = decode(static_cast<double>(thursday));
  year = th.y;
  int64_t jan1 = static_cast<int64_t>(dateValue(year, 1, 1));
  // E.g. 2021-01-01 is a Friday: its Thursday is 2020-12-31, 365 days after 2020-01-01, so week
  // 365 / 7 + 1 = 53 of 2020.
  week = (thursday - jan1) / 7 + 1;
}

int64_t between(double a, double b, double unit) {
  // Order of a and b does not matter; units are fixed lengths (365.25 days a year, 30.4375 a
  // month), not calendar steps.
  double v = std::fabs(a - b) / unit;
  // Whole units, floored; the 1e-9 keeps a difference that the division makes slightly under a
  // whole number, such as 0.9999999999, from losing a unit.
  return static_cast<int64_t>(std::floor(v + 1e-9));
}

Value fl(double d) { return Value::fromFloat(d); }

// Seconds (perDay 86400) or milliseconds (86400000) since 1970 of a UTC TDateTime, rounded.
int64_t unixUnits(NativeArgs& a, double dt, double perDay) {
  // Rounded to whole units; the 9.2e18 bound keeps the result inside int64, otherwise
  // EConvertError.
  double units = std::round((dt - kUnixEpoch) * perDay);
  if (!std::isfinite(units) || std::fabs(units) > 9.2e18) convertError(a, "Invalid date");
  return static_cast<int64_t>(units);
}

}  // namespace

// Each entry pairs a script declaration with its native handler; handlers read arguments by index
// through a.i, a.f and a.s and write a.result, or write var parameters through setVar.
std::vector<NativeDecl> dateTimeDecls() {
  return {
      {"function Now : TDateTime", [](NativeArgs& a) { a.result = fl(nowLocal()); }},
      {"function Date : TDateTime", [](NativeArgs& a) { a.result = fl(std::floor(nowLocal())); }},
      {"function Time : TDateTime", [](NativeArgs& a) { a.result = fl(fracOf(nowLocal())); }},
      {"function UTCDateTime : TDateTime", [](NativeArgs& a) { a.result = fl(unixNow() / 86400.0 + kUnixEpoch); }},
      {"function UnixTime : Integer", [](NativeArgs& a) { a.result = Value::fromInt(static_cast<int64_t>(std::floor(unixNow()))); }},
      {"function UnixTimeMSec : Integer", [](NativeArgs& a) { a.result = Value::fromInt(static_cast<int64_t>(std::floor(unixNow() * 1000))); }},
      {"procedure Sleep(msec : Integer)", [](NativeArgs& a) {
         int64_t ms = a.i(0);
         // Nothing happens for zero or negative values, and one call waits at most 60000 ms.
         if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(ms, 60000)));
       }},
      {"function EncodeDate(y, m, d : Integer; zone : DateTimeZone = DateTimeZone.Default) : TDateTime",
       [](NativeArgs& a) { a.result = fl(fromZone(encodeDate(a, a.i(0), a.i(1), a.i(2)), zoneOf(a, 3))); }},
      {"function EncodeTime(h, m, s, ms : Integer) : TDateTime", [](NativeArgs& a) {
         int64_t h = a.i(0), m = a.i(1), s = a.i(2), ms = a.i(3);
         // Out-of-range parts raise EConvertError rather than carrying into the next unit.
         if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) convertError(a, "Invalid time");
         a.result = fl(timeValue(h, m, s, ms));
       }},
      {"function EncodeDateTime(y, mo, d, h, mi, s, ms : Integer; zone : DateTimeZone = DateTimeZone.Default) : TDateTime",
       [](NativeArgs& a) {
         int64_t h = a.i(3), m = a.i(4), s = a.i(5), ms = a.i(6);
         if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) convertError(a, "Invalid time");
         // The date is checked by encodeDate; with the UTC zone the combined value is read as UTC
         // and turned into local time.
         a.result = fl(fromZone(encodeDate(a, a.i(0), a.i(1), a.i(2)) + timeValue(h, m, s, ms), zoneOf(a, 7)));
       }},
      {"procedure DecodeDate(dt : TDateTime; var y, m, d : Integer)", [](NativeArgs& a) {
         DT t = decode(a.f(0));
         // Out-of-range values decode as 1899-12-30, the fallback in decode.
         setVar(a, 1, Value::fromInt(t.y));
         setVar(a, 2, Value::fromInt(t.mo));
         setVar(a, 3, Value::fromInt(t.d));
       }},
      {"procedure DecodeTime(dt : TDateTime; var h, m, s, ms : Integer)", [](NativeArgs& a) {
         DT t = decode(a.f(0));
         setVar(a, 1, Value::fromInt(t.h));
         setVar(a, 2, Value::fromInt(t.mi));
         setVar(a, 3, Value::fromInt(t.s));
         setVar(a, 4, Value::fromInt(t.ms));
       }},
      {"procedure DecodeDateTime(dt : TDateTime; var y, mo, d, h, mi, s, ms : Integer)", [](NativeArgs& a) {
         DT t = decode(a.f(0));
         // Order matches the var parameters, which start at argument 1.
         int64_t v[] = {t.y, t.mo, t.d, t.h, t.mi, t.s, t.ms};
         for (int k = 0; k < 7; ++k) setVar(a, k + 1, Value::fromInt(v[k]));
       }},
      {"function YearOf(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(a.f(0)).y); }},
      {"function MonthOf(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(a.f(0)).mo); }},
      {"function DayOf(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(a.f(0)).d); }},
      {"function HourOf(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(a.f(0)).h); }},
      {"function MinuteOf(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(a.f(0)).mi); }},
      {"function SecondOf(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(a.f(0)).s); }},
      {"function MilliSecondOf(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(a.f(0)).ms); }},
      {"function DayOfWeek(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(orNow(a.f(0))).dow + 1); }},
      {"function DayOfTheWeek(dt : TDateTime) : Integer", [](NativeArgs& a) {
         // 1 for Monday through 7 for Sunday; DayOfWeek above counts 1 for Sunday through 7 for
         // Saturday.
         unsigned d = decode(orNow(a.f(0))).dow;
         a.result = Value::fromInt(d == 0 ? 7 : d);
       }},
      {"function DayOfMonth(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(orNow(a.f(0))).d); }},
      {"function MonthOfYear(dt : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(decode(orNow(a.f(0))).mo); }},
      {"function DayOfYear(dt : TDateTime) : Integer", [](NativeArgs& a) {
         double d = orNow(a.f(0));
         DT t = decode(d);
         // Day number within the year from the floored date: January 1 is 1, December 31 is 365 or
         // 366.
         a.result = Value::fromInt(static_cast<int64_t>(std::floor(d) - dateValue(t.y, 1, 1)) + 1);
       }},
      {"function IsLeapYear(y : Integer) : Boolean", [](NativeArgs& a) { a.result = Value::fromBool(isLeap(a.i(0))); }},
      {"function DaysInMonth(y, m : Integer) : Integer", [](NativeArgs& a) {
         int64_t m = a.i(1);
         // The month is checked before daysInMonth indexes its table; the year is not limited.
         if (m < 1 || m > 12) convertError(a, "Invalid month");
         a.result = Value::fromInt(daysInMonth(a.i(0), m));
       }},
      {"function DaysInYear(y : Integer) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(isLeap(a.i(0)) ? 366 : 365); }},
      {"function WeekNumber(dt : TDateTime) : Integer", [](NativeArgs& a) {
         int64_t w, y;
         // Week number of the ISO week year from isoWeek; DateToWeekNumber gives the same value.
         isoWeek(orNow(a.f(0)), w, y);
         a.result = Value::fromInt(w);
       }},
      {"function DateToWeekNumber(dt : TDateTime) : Integer", [](NativeArgs& a) {
         int64_t w, y;
         isoWeek(orNow(a.f(0)), w, y);
         a.result = Value::fromInt(w);
       }},
      {"function YearOfWeek(dt : TDateTime) : Integer", [](NativeArgs& a) {
         int64_t w, y;
         // The ISO week year, which can differ from the calendar year around New Year.
         isoWeek(orNow(a.f(0)), w, y);
         a.result = Value::fromInt(y);
       }},
      {"function DateToYearOfWeek(dt : TDateTime) : Integer", [](NativeArgs& a) {
         int64_t w, y;
         isoWeek(orNow(a.f(0)), w, y);
         a.result = Value::fromInt(y);
       }},
      {"function FirstDayOfYear(dt : TDateTime) : TDateTime", [](NativeArgs& a) { a.result = fl(dateValue(decode(orNow(a.f(0))).y, 1, 1)); }},
      {"function FirstDayOfNextYear(dt : TDateTime) : TDateTime",
       [](NativeArgs& a) { a.result = fl(dateValue(decode(orNow(a.f(0))).y + 1, 1, 1)); }},
      {"function FirstDayOfMonth(dt : TDateTime) : TDateTime", [](NativeArgs& a) {
         DT t = decode(orNow(a.f(0)));
         a.result = fl(dateValue(t.y, t.mo, 1));
       }},
      {"function FirstDayOfNextMonth(dt : TDateTime) : TDateTime", [](NativeArgs& a) {
         DT t = decode(orNow(a.f(0)));
         // December rolls over to January 1 of the next year.
         a.result = fl(t.mo == 12 ? dateValue(t.y + 1, 1, 1) : dateValue(t.y, t.mo + 1, 1));
       }},
      {"function FirstDayOfWeek(dt : TDateTime) : TDateTime", [](NativeArgs& a) {
         double d = std::floor(orNow(a.f(0)));
         unsigned dow = decode(d).dow;
         // Steps back to Monday: Sunday (dow 0) goes back 6 days, Wednesday (dow 3) back 2.
         a.result = fl(d - (dow == 0 ? 6 : dow - 1));
       }},
      {"function IncYear(dt : TDateTime; n : Integer = 1) : TDateTime", [](NativeArgs& a) { a.result = fl(incMonths(a, a.f(0), a.i(1) * 12)); }},
      {"function IncMonth(dt : TDateTime; n : Integer = 1) : TDateTime", [](NativeArgs& a) { a.result = fl(incMonths(a, a.f(0), a.i(1))); }},
      {"function IncWeek(dt : TDateTime; n : Integer = 1) : TDateTime", [](NativeArgs& a) { a.result = fl(a.f(0) + 7.0 * static_cast<double>(a.i(1))); }},
      {"function IncDay(dt : TDateTime; n : Integer = 1) : TDateTime", [](NativeArgs& a) { a.result = fl(a.f(0) + static_cast<double>(a.i(1))); }},
      {"function IncHour(dt : TDateTime; n : Integer = 1) : TDateTime", [](NativeArgs& a) { a.result = fl(a.f(0) + static_cast<double>(a.i(1)) / 24.0); }},
      {"function IncMinute(dt : TDateTime; n : Integer = 1) : TDateTime", [](NativeArgs& a) { a.result = fl(a.f(0) + static_cast<double>(a.i(1)) / 1440.0); }},
      {"function IncSecond(dt : TDateTime; n : Integer = 1) : TDateTime", [](NativeArgs& a) { a.result = fl(a.f(0) + static_cast<double>(a.i(1)) / 86400.0); }},
      {"function IncMilliSecond(dt : TDateTime; n : Integer = 1) : TDateTime",
       [](NativeArgs& a) { a.result = fl(a.f(0) + static_cast<double>(a.i(1)) / static_cast<double>(kMsPerDay)); }},
      {"function YearsBetween(a, b : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(between(a.f(0), a.f(1), 365.25)); }},
      {"function MonthsBetween(a, b : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(between(a.f(0), a.f(1), 30.4375)); }},
      {"function WeeksBetween(a, b : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(between(a.f(0), a.f(1), 7)); }},
      {"function DaysBetween(a, b : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(between(a.f(0), a.f(1), 1)); }},
      {"function HoursBetween(a, b : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(between(a.f(0), a.f(1), 1 / 24.0)); }},
      {"function MinutesBetween(a, b : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(between(a.f(0), a.f(1), 1 / 1440.0)); }},
      {"function SecondsBetween(a, b : TDateTime) : Integer", [](NativeArgs& a) { a.result = Value::fromInt(between(a.f(0), a.f(1), 1 / 86400.0)); }},
      {"function MilliSecondsBetween(a, b : TDateTime) : Integer",
       [](NativeArgs& a) { a.result = Value::fromInt(static_cast<int64_t>(std::llround(std::fabs(a.f(0) - a.f(1)) * kMsPerDay))); }},
      {"function FormatDateTime(const fmt : String; dt : TDateTime; zone : DateTimeZone = DateTimeZone.Default) : String",
       [](NativeArgs& a) {
         int z = zoneOf(a, 2);
         // The value is shifted to UTC first when the zone is UTC, and the zone is passed on for
         // the 'u' token.
         a.result = Value::fromStr(formatDateTime(a.c.dates, a.s(0), toZone(a.f(1), z), z));
       }},
      {"function DateTimeToStr(dt : TDateTime; zone : DateTimeZone = DateTimeZone.Default) : String", [](NativeArgs& a) {
         int z = zoneOf(a, 1);
         a.result = Value::fromStr(dateTimeText(a.c.dates, toZone(a.f(0), z), z));
       }},
      {"function DateToStr(dt : TDateTime; zone : DateTimeZone = DateTimeZone.Default) : String", [](NativeArgs& a) {
         int z = zoneOf(a, 1);
         a.result = Value::fromStr(formatDateTime(a.c.dates, a.c.dates.shortDate, toZone(a.f(0), z), z));
       }},
      {"function TimeToStr(dt : TDateTime; zone : DateTimeZone = DateTimeZone.Default) : String", [](NativeArgs& a) {
         int z = zoneOf(a, 1);
         a.result = Value::fromStr(formatDateTime(a.c.dates, a.c.dates.longTime, toZone(a.f(0), z), z));
       }},
      {"function StrToDate(const s : String; zone : DateTimeZone = DateTimeZone.Default) : TDateTime", [](NativeArgs& a) {
         double d;
         // The date patterns are tried in order; when none fits, EConvertError quotes the text.
         if (!strToDateTime(a.c.dates, a.s(0), 0, d)) convertError(a, "Date/time parsing error for \"" + a.s(0) + "\"");
         a.result = fl(fromZone(d, zoneOf(a, 1)));
       }},
      {"function StrToDateDef(const s : String; def : TDateTime; zone : DateTimeZone = DateTimeZone.Default) : TDateTime",
       [](NativeArgs& a) {
         double d;
         // On failure def is returned as given, with no zone shift.
         a.result = fl(strToDateTime(a.c.dates, a.s(0), 0, d) ? fromZone(d, zoneOf(a, 2)) : a.f(1));
       }},
      {"function StrToTime(const s : String; zone : DateTimeZone = DateTimeZone.Default) : TDateTime", [](NativeArgs& a) {
         double d;
         if (!strToDateTime(a.c.dates, a.s(0), 1, d)) convertError(a, "Date/time parsing error for \"" + a.s(0) + "\"");
         // Only the time fraction is returned.
         a.result = fl(d);
       }},
      {"function StrToTimeDef(const s : String; def : TDateTime; zone : DateTimeZone = DateTimeZone.Default) : TDateTime",
       [](NativeArgs& a) {
         double d;
         a.result = fl(strToDateTime(a.c.dates, a.s(0), 1, d) ? d : a.f(1));
       }},
      {"function StrToDateTime(const s : String; zone : DateTimeZone = DateTimeZone.Default) : TDateTime", [](NativeArgs& a) {
         double d;
         if (!strToDateTime(a.c.dates, a.s(0), 2, d)) convertError(a, "Date/time parsing error for \"" + a.s(0) + "\"");
         a.result = fl(fromZone(d, zoneOf(a, 1)));
       }},
      {"function StrToDateTimeDef(const s : String; def : TDateTime; zone : DateTimeZone = DateTimeZone.Default) : TDateTime",
       [](NativeArgs& a) {
         double d;
         a.result = fl(strToDateTime(a.c.dates, a.s(0), 2, d) ? fromZone(d, zoneOf(a, 2)) : a.f(1));
       }},
      {"function ParseDateTime(const fmt, s : String; zone : DateTimeZone = DateTimeZone.Default) : TDateTime", [](NativeArgs& a) {
         Parsed r;
         double d = 0;
         // Failure returns 0 instead of raising; no date is required, so a time-only pattern gives
         // a fraction.
         if (!parseByPattern(a.c.dates, a.s(0), a.s(1), r) || !toDateTime(r, false, d)) {
           a.result = fl(0);
           return;
         }
         a.result = fl(fromZone(d, zoneOf(a, 2)));
       }},
      {"function DateToISO8601(dt : TDateTime) : String", [](NativeArgs& a) { a.result = Value::fromStr(dateTimeToIso8601(a.f(0), "").substr(0, 10)); }},
      {"function DateTimeToISO8601(dt : TDateTime; const prec : String = '') : String",
       [](NativeArgs& a) { a.result = Value::fromStr(dateTimeToIso8601(a.f(0), a.s(1))); }},
      {"function ISO8601ToDateTime(const s : String) : TDateTime", [](NativeArgs& a) { a.result = fl(iso8601ToDateTime(a, a.s(0))); }},
      {"function DateTimeToRFC822(dt : TDateTime; zone : DateTimeZone = DateTimeZone.Default) : String", [](NativeArgs& a) {
         // RFC 822 text is written in GMT: a value taken as local is moved to UTC first, while one
         // given in UTC is written as is.
         a.result = Value::fromStr(dateTimeToRfc822(toZone(a.f(0), zoneOf(a, 1) == kUTC ? kLocal : kUTC)));
       }},
      {"function RFC822ToDateTime(const s : String) : TDateTime", [](NativeArgs& a) { a.result = fl(utcToLocal(rfc822ToDateTime(a, a.s(0)))); }},
      {"function DateTimeToUnixTime(dt : TDateTime; zone : DateTimeZone = DateTimeZone.UTC) : Integer", [](NativeArgs& a) {
         // Only the local zone converts; the default and UTC take the value as UTC already.
         double dt = zoneOf(a, 1) == kLocal ? localToUtc(a.f(0)) : a.f(0);
         a.result = Value::fromInt(unixUnits(a, dt, 86400.0));
       }},
      {"function UnixTimeToDateTime(t : Integer; zone : DateTimeZone = DateTimeZone.UTC) : TDateTime", [](NativeArgs& a) {
         // Integer seconds become days since 1970 plus the epoch, giving UTC; the local zone then
         // shifts it.
         double dt = static_cast<double>(a.i(0)) / 86400.0 + kUnixEpoch;
         a.result = fl(zoneOf(a, 1) == kLocal ? utcToLocal(dt) : dt);
       }},
      {"function DateTimeToUnixTimeMSec(dt : TDateTime; zone : DateTimeZone = DateTimeZone.UTC) : Integer", [](NativeArgs& a) {
         double dt = zoneOf(a, 1) == kLocal ? localToUtc(a.f(0)) : a.f(0);
         a.result = Value::fromInt(unixUnits(a, dt, 86400000.0));
       }},
      {"function UnixTimeMSecToDateTime(t : Integer; zone : DateTimeZone = DateTimeZone.UTC) : TDateTime", [](NativeArgs& a) {
         double dt = static_cast<double>(a.i(0)) / 86400000.0 + kUnixEpoch;
         a.result = fl(zoneOf(a, 1) == kLocal ? utcToLocal(dt) : dt);
       }},
      {"function LocalDateTimeToUnixTime(dt : TDateTime) : Integer",
       [](NativeArgs& a) { a.result = Value::fromInt(unixUnits(a, localToUtc(a.f(0)), 86400.0)); }},
      {"function UnixTimeToLocalDateTime(t : Integer) : TDateTime",
       [](NativeArgs& a) { a.result = fl(utcToLocal(static_cast<double>(a.i(0)) / 86400.0 + kUnixEpoch)); }},
      {"function UTCDateTimeToLocalDateTime(dt : TDateTime) : TDateTime", [](NativeArgs& a) { a.result = fl(utcToLocal(a.f(0))); }},
      {"function LocalDateTimeToUTCDateTime(dt : TDateTime) : TDateTime", [](NativeArgs& a) { a.result = fl(localToUtc(a.f(0))); }},
      // FormatSettings behind the prelude's record properties
      {"function _FmtSettingGet(i : Integer) : String", [](NativeArgs& a) {
         DateSettings& s = a.c.dates;
         // Index order of the prelude's properties: 0 short date, 1 long date, 2 short time, 3
         // long time, 4 am word, 5 pm word; other indexes read an empty string.
         std::string* f[] = {&s.shortDate, &s.longDate, &s.shortTime, &s.longTime, &s.am, &s.pm};
         int64_t i = a.i(0);
         a.result = Value::fromStr(i >= 0 && i < 6 ? *f[i] : std::string());
       }},
      {"procedure _FmtSettingSet(i : Integer; const v : String)", [](NativeArgs& a) {
         DateSettings& s = a.c.dates;
         std::string* f[] = {&s.shortDate, &s.longDate, &s.shortTime, &s.longTime, &s.am, &s.pm};
         int64_t i = a.i(0);
         // Indexes outside 0..5 are ignored.
         if (i >= 0 && i < 6) *f[i] = a.s(1);
       }},
      {"function _FmtZoneGet : DateTimeZone", [](NativeArgs& a) { a.result = Value::fromInt(a.c.dates.zone); }},
      {"procedure _FmtZoneSet(z : DateTimeZone)", [](NativeArgs& a) {
         int64_t z = a.i(0);
         // Any value other than UTC is stored as Local, so this setter never stores Default.
         a.c.dates.zone = z == kUTC ? kUTC : kLocal;
       }},
  };
}

}  // namespace vscript
