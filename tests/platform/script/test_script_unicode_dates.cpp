// Unicode strings in UTF-16 code units, the date/time unit across formats and zones, the
// standard library's bit, maths and text functions, lazy parameters, and stopping a run from outside (cancel flag, step budget, memory limit).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "ScriptEngine.h"
#include "ScriptSuite.h"

namespace {

// One script case: a name shown in failure messages, the script source, and the whole output the
// script must print.
struct Case {
  const char* name;
  const char* source;
  // Compared with the output after lf() has run, so expected text uses bare "\n" line ends even
  // where the engine writes "\r\n".
  const char* expected;
};

// Drops each '\r' that directly precedes '\n' and keeps every other character, so "a\r\nb\r"
// becomes "a\nb\r"; a lone CR is left alone.
std::string lf(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

// Runs the script through vscript::suiteOutput, with its second argument false, and normalizes the
// line ends, so expected strings can be compared as written.
std::string run(const char* src) { return lf(vscript::suiteOutput(src, false)); }

// googletest uses this to print a Case parameter, so a failing test names its case instead of
// dumping the whole script source.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Each row: ASCII, Latin-1, CJK and a character outside the BMP (one surrogate pair, two units).
class UnicodeStrings : public testing::TestWithParam<Case> {};
// The script's output must match the expected text exactly, line ends aside.
TEST_P(UnicodeStrings, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// Tests are named by index (Output/0, Output/1, ...). In the surrogate rows, '😀' is the two units
// 55357 and 56832, so 'a😀b' has length 4 and 'b' sits at unit 4.
INSTANTIATE_TEST_SUITE_P(
    Script, UnicodeStrings,
    testing::Values(
        Case{"length counts UTF-16 units",
             "PrintLn(Length('abc')); PrintLn(Length('Grüße')); PrintLn(Length('日本語')); PrintLn(Length('a😀b'));",
             "3\n5\n3\n4\n"},
        Case{"indexing gives one unit",
             "PrintLn('abc'[2]); PrintLn('Grüße'[3]); PrintLn('日本語'[2]); PrintLn(Ord('a😀b'[2])); PrintLn(Ord('a😀b'[3]));",
             "b\nü\n本\n55357\n56832\n"},
        Case{"copy by units", "PrintLn(Copy('abcdef', 2, 3)); PrintLn(Copy('Grüße', 3, 2)); PrintLn(Copy('日本語です', 2, 2)); PrintLn(Copy('a😀b', 2, 2));",
             "bcd\nüß\n本語\n😀\n"},
        Case{"pos by units", "PrintLn(Pos('c', 'abc')); PrintLn(Pos('ß', 'Grüße')); PrintLn(Pos('語', '日本語')); PrintLn(Pos('b', 'a😀b'));",
             "3\n4\n3\n4\n"},
        Case{"case follows Unicode",
             "PrintLn(UpperCase('abc')); PrintLn(UpperCase('grüße')); PrintLn(LowerCase('ÄÖÜ')); PrintLn(UpperCase('日本')); "
             "PrintLn(SameText('ÉCOLE', 'école')); PrintLn(ASCIIUpperCase('é-e'));",
             "ABC\nGRÜßE\näöü\n日本\nTrue\né-E\n"},
        Case{"sets and in over characters",
             "PrintLn('ä' in ['ä', 'ö']); PrintLn('x' in ['ä', 'ö']); var c := 'Grüße'[3]; PrintLn(c in ['ü']); "
             "PrintLn('本' in ['日', '本']);",
             "True\nFalse\nTrue\nTrue\n"},
        Case{"format padding counts characters",
             "PrintLn('[' + Format('%-6s', ['ab']) + ']'); PrintLn('[' + Format('%-6s', ['äö']) + ']'); "
             "PrintLn('[' + Format('%6s', ['日本']) + ']'); PrintLn('[' + Format('%-4s', ['😀']) + ']');",
             "[ab    ]\n[äö    ]\n[    日本]\n[😀  ]\n"},
        Case{"chr and ord with surrogates",
             "var s := Chr($1F600); PrintLn(Length(s)); PrintLn(Ord(s)); PrintLn(s = #$D83D#$DE00); PrintLn(Chr(228));",
             "2\n128512\nTrue\nä\n"},
        Case{"reverse, pad and string of char keep characters",
             "PrintLn(ReverseString('aé日😀')); PrintLn(StringOfChar('ü', 3)); PrintLn(PadLeft('日', 3, '*'));",
             "😀日éa\nüüü\n**日\n"},
        Case{"writing a unit, and for-in steps over whole characters",
             "var s := 'Grüße'; s[3] := 'u'; PrintLn(s); var n := 0; for var ch in 'a😀' do Inc(n); PrintLn(n);",
             "Gruße\n2\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Normal forms as the Unicode standard defines them, accents stripped, and comparison by letters,
// then accents (French: the last accent first), then case.
class UnicodeNormalization : public testing::TestWithParam<Case> {};
TEST_P(UnicodeNormalization, Output) {
  const std::string codes =
      "function Codes(s : String) : String; begin for var c in s do Result += IntToHex(Ord(c), 4) + ' '; end;\n";
  EXPECT_EQ(run((codes + GetParam().source).c_str()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Script, UnicodeNormalization,
    testing::Values(
        Case{"decomposed and composed again", "PrintLn(Codes(NormalizeString('é', 'NFD'))); PrintLn(Codes('e'#$301.Normalize));",
             "0065 0301 \n00E9 \n"},
        Case{"marks are put in order of their classes before composing",
             "PrintLn(Codes(NormalizeString('q'#$307#$323, 'NFD'))); PrintLn(Codes(NormalizeString('d'#$307#$323, 'NFC')));",
             "0071 0323 0307 \n1E0D 0307 \n"},
        Case{"compatibility forms only with K", "PrintLn(Codes(NormalizeString(#$FB01, 'NFC'))); PrintLn(NormalizeString(#$FB01, 'nfkc'));",
             "FB01 \nfi\n"},
        Case{"Hangul syllables by arithmetic", "PrintLn(Codes(NormalizeString('각', 'NFD'))); PrintLn(NormalizeString(#$1100#$1161#$11A8) = '각');",
             "1100 1161 11A8 \nTrue\n"},
        Case{"an unknown form is an error",
             "try NormalizeString('a', 'NFX'); except on E : Exception do PrintLn(E.Message); end;",
             "Unsupported normalization form \"NFX\" [line: 2, column: 5]\n"},
        Case{"accents stripped, letters kept", "PrintLn(StripAccents('Ça, déjà vu: Ångström')); PrintLn('ñ'.StripAccents);",
             "Ca, deja vu: Angstrom\nn\n"},
        Case{"locale comparison by letters, accents, then case",
             "PrintLn(CompareLocaleStr('abc', 'abd', 'en')); PrintLn(CompareLocaleStr('côte', 'coté', 'en'));\n"
             "PrintLn(CompareLocaleStr('côte', 'coté', 'fr-FR')); PrintLn(CompareLocaleStr('Abc', 'abc', 'en', True));\n"
             "PrintLn(CompareLocaleStr('Abc', 'abc', 'en', False)); PrintLn(CompareLocaleStr('éa', 'eb', 'en'));",
             "-1\n1\n-1\n1\n0\n-1\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// The local zone is fixed for these cases, so local/UTC conversions have a known offset.
class DateTimes : public testing::TestWithParam<Case> {
 protected:
  // Saves the current TZ and whether it was set, then installs the POSIX rule for CET (UTC+1) with
  // summer time CEST (UTC+2). Summer time runs from the last Sunday of March to the last Sunday of
  // October. tzset makes the C library take the new zone at once, so the expected offsets of 1 and
  // 2 hours hold on any machine.
  static void SetUpTestSuite() {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  // Puts TZ back the way it was, or removes it if it was unset, then calls tzset again so later
  // suites see the process's own zone.
  static void TearDownTestSuite() {
    if (hadTz_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // saved_ alone cannot tell an unset TZ from an empty one, since both store ""; hadTz_ keeps that
  // difference for the teardown.
  static inline std::string saved_;
  static inline bool hadTz_ = false;
};
// Worked offsets under the fixed zone: 12:00 local on 1 July is 10:00 UTC, and Unix time
// 1489755600 (13:00 UTC on 17 March 2017) reads as 14:00 local, because summer time has not
// started yet.
TEST_P(DateTimes, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Script, DateTimes,
    testing::Values(
        Case{"formats and parses back with the short date format",
             "var d := EncodeDate(2011, 2, 21) + EncodeTime(13, 34, 45, 0); PrintLn(DateTimeToStr(d)); "
             "PrintLn(StrToDateTime(DateTimeToStr(d)) = d); FormatSettings.ShortDateFormat := 'dd/mm/yyyy'; "
             "PrintLn(DateToStr(d)); PrintLn(StrToDate('21/02/2011') = Int(d));",
             "2011-02-21 13:34:45\nTrue\n21/02/2011\nTrue\n"},
        Case{"month names, two-digit years and am/pm keeping its case",
             "var d := ParseDateTime('dd mmm yy hh:nn', '05 Dec 19 20:09'); PrintLn(FormatDateTime('yyyy-mm-dd hh:nn am/pm', d)); "
             "PrintLn(FormatDateTime('h:nn AM/PM dddd', d)); PrintLn(FormatDateTime('mmmm', d));",
             "2019-12-05 08:09 pm\n8:09 PM Thursday\nDecember\n"},
        Case{"UTC and local differ by the zone's offset, summer and winter",
             "PrintLn(Round((EncodeDate(2020, 1, 1, DateTimeZone.UTC) - EncodeDate(2020, 1, 1, DateTimeZone.Local)) * 24)); "
             "PrintLn(Round((EncodeDate(2020, 7, 1, DateTimeZone.UTC) - EncodeDate(2020, 7, 1, DateTimeZone.Local)) * 24)); "
             "var d := EncodeDate(2020, 7, 1) + EncodeTime(12, 0, 0, 0); PrintLn(DateTimeToStr(d, DateTimeZone.UTC)); "
             "PrintLn(Abs(StrToDateTime(DateTimeToStr(d, DateTimeZone.UTC), DateTimeZone.UTC) - d) < 1/86400);",
             "1\n2\n2020-07-01 10:00:00\nTrue\n"},
        Case{"ISO 8601 round trips with offsets",
             "var d := EncodeDate(2011, 8, 16) + EncodeTime(11, 53, 37, 123); PrintLn(DateTimeToISO8601(d, 'msec')); "
             "PrintLn(ISO8601ToDateTime(DateTimeToISO8601(d, 'msec')) = d); "
             "PrintLn(ISO8601ToDateTime('1977-04-22T01:00:00-05:00') = ISO8601ToDateTime('1977-04-22T06:00:00Z'));",
             "2011-08-16T11:53:37.123Z\nTrue\nTrue\n"},
        Case{"RFC 822 in GMT", "var d := EncodeDate(2020, 1, 2) + EncodeTime(13, 0, 0, 0); PrintLn(DateTimeToRFC822(d)); "
                               "PrintLn(Abs(RFC822ToDateTime(DateTimeToRFC822(d)) - d) < 1/86400);",
             "Thu, 02 Jan 2020 12:00:00 GMT\nTrue\n"},
        Case{"calendar helpers", "var d := EncodeDate(2010, 12, 31); PrintLn(WeekNumber(d)); PrintLn(YearOfWeek(d)); "
                                 "PrintLn(DateToStr(IncMonth(EncodeDate(2012, 1, 31), 1))); PrintLn(DaysBetween(d, EncodeDate(2011, 1, 31)));",
             "52\n2010\n2012-02-29\n31\n"},
        Case{"Unix time in milliseconds, and Unix time read and written as local time",
             "var d := EncodeDateTime(2017, 3, 17, 13, 0, 0, 250); PrintLn(DateTimeToUnixTimeMSec(d)); "
             "PrintLn(Abs(UnixTimeMSecToDateTime(1489755600250) - d) < 1/86400000); "
             "PrintLn(FormatDateTime('hh:nn:ss.zzz', UnixTimeMSecToDateTime(-1))); "
             "PrintLn(FormatDateTime('hh:nn', UnixTimeMSecToDateTime(0, DateTimeZone.Local))); "
             "PrintLn(DateTimeToUnixTimeMSec(EncodeDate(1970, 1, 1) + EncodeTime(1, 0, 0, 5), DateTimeZone.Local)); "
             "PrintLn(FormatDateTime('yyyy-mm-dd hh:nn', UnixTimeToLocalDateTime(1489755600))); "
             "PrintLn(FormatDateTime('hh:nn', UnixTimeToLocalDateTime(1500000000))); "
             "PrintLn(LocalDateTimeToUnixTime(EncodeDateTime(2017, 7, 14, 4, 40, 0, 0))); "
             "PrintLn(LocalDateTimeToUnixTime(UnixTimeToLocalDateTime(-86400)));",
             "1489755600250\nTrue\n23:59:59.999\n01:00\n5\n2017-03-17 14:00\n04:40\n1500000000\n-86400\n"},
        Case{"c, ddddd, dddddd, t and tt stand for the formats of the settings",
             "var d := EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0); PrintLn(FormatDateTime('c', d)); "
             "PrintLn(FormatDateTime('c', EncodeDate(2021, 3, 4))); PrintLn(FormatDateTime('ddddd|dddddd', d)); "
             "PrintLn(FormatDateTime('t|tt', d)); FormatSettings.ShortTimeFormat := 'h:nn'; "
             "PrintLn(FormatDateTime('\"at\" t', d));",
             "2021-03-04 05:06:07\n2021-03-04\n2021-03-04|Thursday, March 4, 2021\n05:06|05:06:07\nat 5:06\n"},
        Case{"a bad date is a catchable error",
             "try StrToDate('31/31/2000'); except on E : Exception do PrintLn(E.ClassName); end; PrintLn(StrToDateDef('x', 1));",
             "EConvertError\n1\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Bits, geometry, array maths and text escapes of the standard library; misuse is a clear error.
class StandardFunctions : public testing::TestWithParam<Case> {};
// Error messages end with a position in the script. Every case is one line, so the columns count
// from the start of the source string, and editing a string moves them.
TEST_P(StandardFunctions, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Script, StandardFunctions,
    testing::Values(
        Case{"bits counted over all 64 of them",
             "PrintLn(PopCount(0)); PrintLn(PopCount(255)); PrintLn(PopCount(-1)); PrintLn(PopCount($8000000000000001));",
             "0\n8\n64\n2\n"},
        Case{"bits tested, set, cleared and toggled in place",
             "PrintLn(TestBit(5, 0)); PrintLn(TestBit(5, 1)); PrintLn(TestBit(-1, 63)); var x := 0; SetBit(x, 3); PrintLn(x); "
             "SetBit(x, 63); PrintLn(x < 0); SetBit(x, 63, False); PrintLn(x); ClearBit(x, 3); PrintLn(x); "
             "ToggleBit(x, 4); ToggleBit(x, 0); PrintLn(x); ToggleBit(x, 4); PrintLn(x); var a := [6]; ClearBit(a[0], 1); PrintLn(a[0]);",
             "True\nFalse\nTrue\n8\nTrue\n8\n0\n17\n1\n4\n"},
        Case{"a bit outside the integer is an error",
             "try TestBit(1, 64); except on E : Exception do PrintLn(E.Message); end; "
             "var x := 1; try SetBit(x, -1); except on E : Exception do PrintLn(E.Message); end; PrintLn(x);",
             "Bit index 64 out of range 0..63 [line: 1, column: 5]\nBit index -1 out of range 0..63 [line: 1, column: 89]\n1\n"},
        Case{"haversine distances in degrees, on the Earth by default or any radius",
             "PrintLn(Round(Haversine(51.5074, -0.1278, 40.7128, -74.0060))); PrintLn(Haversine(10, 20, 10, 20)); "
             "PrintLn(Round(Haversine(0, 0, 0, 180, 1) * 1e6)); PrintLn(Round(Haversine(90, 0, -90, 0, 2) * 1e6)); "
             "PrintLn(Round(Haversine(0, 179.5, 0, -179.5) * 1000));",
             "5570\n0\n3141593\n6283185\n111195\n"},
        Case{"dot products of whole arrays and of ranges",
             "var a : array of Float = [1.0, 2, 3]; var b : array of Float = [4.0, -5, 6]; PrintLn(ArrayDotProduct(a, b)); "
             "PrintLn(ArrayDotProduct(a, b, 1, 0, 2)); PrintLn(ArrayDotProduct(a, b, 0, 0, 0)); var e : array of Float; "
             "PrintLn(ArrayDotProduct(e, e)); try ArrayDotProduct(a, e); except on E : Exception do PrintLn(E.Message); end; "
             "try ArrayDotProduct(a, b, 2, 0, 2); except on E : Exception do PrintLn(E.Message); end;",
             "12\n-7\n0\n0\nArrays of different lengths (3 and 0) [line: 1, column: 252]\n"
             "Range of 2 elements at 2 and 0 is outside the arrays (3 and 3 elements) [line: 1, column: 331]\n"},
        Case{"XML escapes the markup characters and control characters",
             "PrintLn(StrToXML('<a href=\"x\">it''s & ok</a>')); PrintLn(StrToXML('plain é 😀')); PrintLn(StrToXML(#1'a'#9'b'#27)); "
             "PrintLn(StrToXML('') = '');",
             "&lt;a href=&quot;x&quot;&gt;it&apos;s &amp; ok&lt;/a&gt;\nplain é 😀\n&#1;a\tb&#27;\nTrue\n"},
        Case{"packing drops the empty strings in place and hands the array back",
             "var a : array of String = ['', 'a', '', '', 'b', 'c', '']; StrArrayPack(a); PrintLn(a.Length); PrintLn(a.Join(','));"
             "var b := StrArrayPack(StrSplit(',x,,y,', ',')); PrintLn(b.Length); PrintLn(b.Join('|')); "
             "var e : array of String; PrintLn(StrArrayPack(e).Length); PrintLn(StrArrayPack(['', '']).Length);",
             "3\na,b,c\n2\nx|y\n0\n0\n"},
        Case{"a seed gives the same numbers again and reads back",
             "SetRandSeed(1234); var x := RandomInt(1000000); var f := Random; SetRandSeed(1234); PrintLn(x = RandomInt(1000000)); "
             "PrintLn(f = Random); SetRandSeed(0); PrintLn(RandomInt(10) in [0..9]); SetRandSeed(99); PrintLn(RandSeed);",
             "Errors >>>>\nWarning: \"RandSeed\" has been deprecated [line: 1, column: 214]\nResult >>>>\nTrue\nTrue\nTrue\n99\n"},
        Case{"a stop for the debugger runs on", "DebugBreak; PrintLn('after');", "after\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Routines on integers alone run in a compact form; the same routine with a string local runs
// through the tree. Each script is run both ways ({L} is where the string local goes, at the end of
// a header line so no position moves) and must print the same, errors and their traces included.
std::string withLocal(std::string src, const char* local) {
  // Replaces every "{L}" in the source with the given text. An empty text just removes the
  // markers, which gives the compact variant.
  for (size_t p; (p = src.find("{L}")) != std::string::npos;) src.replace(p, 3, local);
  return src;
}

class IntegerRoutines : public testing::TestWithParam<Case> {};
// The same script runs twice: once as plain integer routines, and once with an unused String local
// added. The second output must equal the first, and the first must equal the expected text. This
// compares both paths and pins the result.
TEST_P(IntegerRoutines, RunLikeTheTree) {
  const std::string compact = run(withLocal(GetParam().source, "").c_str());
  EXPECT_EQ(compact, run(withLocal(GetParam().source, " var zz : String;").c_str()));
  EXPECT_EQ(compact, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Script, IntegerRoutines,
    testing::Values(
        Case{"recursion, calls as arguments and in conditions",
             "function Fib(n : Integer) : Integer;{L}\nbegin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
             "function Ack(m, n : Integer) : Integer;{L}\nbegin\n if m = 0 then Exit(n + 1);\n if n = 0 then Exit(Ack(m - 1, 1));\n"
             " Result := Ack(m - 1, Ack(m, n - 1));\nend;\n"
             "PrintLn(Fib(20)); PrintLn(Fib(Fib(7) - 3)); PrintLn(Ack(2, 3)); if Fib(10) > Ack(1, 1) then PrintLn('more');",
             "6765\n55\n9\nmore\n"},
        Case{"loops with break, continue and exit, locals and and/or conditions",
             "function Gcd(a, b : Integer) : Integer;{L}\nbegin while b <> 0 do begin var t := b; b := a mod b; a := t; end; Result := a; end;\n"
             "function Sum(n : Integer) : Integer;{L}\nvar i : Integer;\nbegin\n i := 0;\n repeat\n  i := i + 1;\n"
             "  if (i mod 3 = 0) or (i = 7) then continue;\n  if (i > 20) and (n > 0) then break;\n  Result := Result + i;\n until i >= n;\nend;\n"
             "function Find(n : Integer) : Integer;{L}\nbegin Result := -1; while n > 0 do begin if n * n < 50 then Exit; n := n - 1; Result := n; end; end;\n"
             "PrintLn(Gcd(1071, 462)); PrintLn(Gcd(-12, 18)); PrintLn(Sum(10)); PrintLn(Sum(100)); PrintLn(Find(10)); PrintLn(Find(0));",
             "21\n6\n30\n140\n7\n-1\n"},
        Case{"integer arithmetic wraps and keeps the dialect's div, mod and shifts",
             "function Mix(a, b : Integer) : Integer;{L}\nbegin Result := (a div b) * 1000 + (a mod b) * 10 + (a shl 2) - (b shr 1) + (not a) + (-b) + (a xor b) + (a and b) + (a or b); end;\n"
             "function Sq(a : Integer) : Integer;{L}\nbegin Result := a * a; end;\n"
             "PrintLn(Mix(17, 5)); PrintLn(Mix(-17, 5)); PrintLn(Mix(17, -5)); PrintLn(Sq(4294967296)); PrintLn(Sq(3037000500));"
             "PrintLn(Mix(-9223372036854775807 - 1, -1));",
             "3105\n-3113\n9223372036854772876\n0\n-9223372036709301616\n-1\n"},
        Case{"globals read and written",
             "var calls := 0; var base := 100;\n"
             "function Count(n : Integer) : Integer;{L}\nbegin calls := calls + 1; if n <= 0 then Result := base else Result := Count(n - 1) + 1; end;\n"
             "PrintLn(Count(5)); PrintLn(calls); base := 7; PrintLn(Count(2)); PrintLn(calls);",
             "105\n6\n9\n9\n"},
        Case{"an error deep in the recursion says where it happened and the calls that led there",
             "function D(n : Integer) : Integer;{L}\nbegin if n = 0 then Result := 10 div n else Result := D(n - 1) + 1; end;\n"
             "try PrintLn(D(3)); except on E : Exception do begin PrintLn(E.Message); PrintLn(E.StackTrace); end; end;\nPrintLn(D(1));",
             "Errors >>>>\nRuntime Error: Division by zero [line: 2, column: 34]\nD [line: 2, column: 55]\n [line: 4, column: 9]\n"
             "Result >>>>\nDivision by zero in D [line: 2, column: 34]\nD [line: 2, column: 55]\nD [line: 2, column: 55]\n"
             "D [line: 2, column: 55]\n [line: 3, column: 13]\n"},
        Case{"endless recursion meets the recursion limit",
             "function R(n : Integer) : Integer;{L}\nbegin Result := R(n + 1); end;\n"
             "try R(0); except on E : Exception do PrintLn(Copy(E.Message, 1, 40)); end;",
             "Maximal recursion exceeded (1024 calls) \n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// A sort comparer that only reads sees the items where they lie; one that writes its parameters
// gets copies. {W} becomes a write of the comparer's own parameter that changes nothing, which
// sends the same comparer down the copying path: both must print the same.
class SortComparers : public testing::TestWithParam<Case> {};
TEST_P(SortComparers, ReadInPlaceLikeCopies) {
  // The first run leaves {W} in the script. In this Pascal-style dialect braces enclose a comment,
  // so that run uses the read-only comparer. These sources have no {L}, so withLocal only makes a
  // std::string copy here.
  const std::string inPlace = run(withLocal(GetParam().source, "").c_str());
  std::string src = GetParam().source;
  // Every {W} becomes "a := (a); ", a write that leaves a unchanged but makes the comparer one
  // that writes its parameters.
  for (size_t p; (p = src.find("{W}")) != std::string::npos;) src.replace(p, 3, "a := (a); ");
  EXPECT_EQ(inPlace, run(withLocal(src, "").c_str()));
  EXPECT_EQ(inPlace, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Script, SortComparers,
    testing::Values(
        Case{"strings, fields and characters",
             "type TP = record Name : String; Age : Integer; end;\n"
             "function ByText(a, b : String) : Integer; begin {W}if a < b then Result := -1 else if a > b then Result := 1 else Result := 0; end;\n"
             "function BySecond(a, b : String) : Integer; begin {W}if a[2] < b[2] then Result := -1 else if a[2] = b[2] then Result := 0 else Result := 1; end;\n"
             "function ByAge(a, b : TP) : Integer; begin {W}Result := a.Age - b.Age; end;\n"
             "var s := ['pear', 'fig', 'apple', 'kiwi', 'Äpfel', 'date']; s.Sort(ByText); PrintLn(s.Join(','));\n"
             "s.Sort(BySecond); PrintLn(s.Join(','));\n"
             "var ps : array of TP; for var k := 0 to 4 do begin var p : TP; p.Name := 'p' + IntToStr(k); p.Age := (k * 7) mod 5; ps.Add(p); end;\n"
             "ps.Sort(ByAge); for var p in ps do Print(p.Name + ' '); PrintLn('');",
             "apple,date,fig,kiwi,pear,Äpfel\ndate,pear,fig,kiwi,apple,Äpfel\np0 p3 p1 p4 p2 \n"},
        Case{"an error in the comparer says where, and the array keeps its items",
             "function Third(a, b : String) : Integer; begin {W}\n  if a[3] < b[3] then Result := -1 else Result := 1; end;\n"
             "var s := ['abc', 'x', 'abd']; try s.Sort(Third); except on E : Exception do PrintLn(E.Message); end; PrintLn(s.Join(','));",
             "Upper bound exceeded! Index 3 in Third [line: 2, column: 7]\nabc,x,abd\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Both parameters get 'z' appended inside Cmp, yet the joined array shows no 'z', so the writes
// reached only the comparer's copies.
TEST(SortComparers, AComparerThatChangesItsParametersChangesOnlyItsCopies) {
  EXPECT_EQ(run("function Cmp(a, b : String) : Integer; begin a := a + 'z'; b := b + 'z'; if a < b then Result := -1 else if a > b then Result := 1 else Result := 0; end;\n"
                "var s := ['b', 'c', 'a']; s.Sort(Cmp); PrintLn(s.Join(','));"),
            "a,b,c\n");
}

// An integer loop whose body is one integer assignment runs in a tight loop; with a step budget
// it takes the general path. Both give the same values.
TEST(IntegerLoops, TheTightLoopGivesWhatTheGeneralOneGives) {
  // Worked values: the step-3 loop turns 500500 into -500490 through i = 1,4,...,19. The loop from
  // 1 to 0 never runs, so s stays -500490. Doubling b 70 times makes 3*2^70, which wraps to 0. big
  // + 55 passes the maximum and wraps to -9223372036854775761.
  const char* src =
      "var s := 0; var t := 1; for var i := 1 to 1000 do s := s + i; PrintLn(s);\n"
      "for var i := 10 downto 1 do t := t * i; PrintLn(t);\n"
      "for var i := 1 to 20 step 3 do s := i - s; PrintLn(s);\n"
      "for var i := 1 to 0 do s := 99; PrintLn(s);\n"
      "procedure P; var a, b : Integer; begin b := 3; for var i := 1 to 5 do a := b * i; PrintLn(a); "
      "for var i := 1 to 70 do b := b + b; PrintLn(b); end; P;\n"
      "var big := 9223372036854775800; for var i := 1 to 10 do big := big + i; PrintLn(big);";
  // Compiled once and run twice from the same program: first with no options (the tight loop),
  // then with a step budget (the general path).
  vscript::ScriptEngine e;
  auto p = e.compile(src);
  ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
  vscript::RunOptions budget;
  budget.stepBudget = 1000000;
  // The two raw outputs are compared before lf(), so their line ends must agree too. Only the
  // tight run is checked against the expected values.
  const std::string tight = p->run().output;
  EXPECT_EQ(tight, p->run(budget).output);
  EXPECT_EQ(lf(tight), "500500\n3628800\n-500490\n-500490\n15\n0\n-9223372036854775761\n");
}

// Twice(Next) evaluates Next once per use of v, giving 1 + 2 = 3 and leaving n at 2. Maybe(False,
// 1 div 0) never evaluates its argument, so there is no division error.
TEST(LazyParameters, TheArgumentIsEvaluatedAtEachUseAndNotWhenUnused) {
  EXPECT_EQ(run("var n := 0;\n"
                "function Next : Integer; begin Inc(n); Result := n; end;\n"
                "function Twice(lazy v : Integer) : Integer; begin Result := v + v; end;\n"
                "function Maybe(b : Boolean; lazy v : Integer) : Integer; begin if b then Result := v else Result := -1; end;\n"
                "PrintLn(Twice(Next)); PrintLn(n); PrintLn(Maybe(False, 1 div 0)); PrintLn(Maybe(True, Next));"),
            "3\n2\n-1\n3\n");
}

// Loop's for statement writes i, which is k by reference, and s is evaluated again at each Print,
// so k*10 gives 10, 20 and 30.
TEST(LazyParameters, SeeTheCallersVariablesAsTheyChange) {
  EXPECT_EQ(run("procedure Loop(var i : Integer; lazy s : String); begin for i := 1 to 3 do Print(s); PrintLn(''); end;\n"
                "var k : Integer; Loop(k, IntToStr(k * 10) + ',');"),
            "10,20,30,\n");
}

TEST(RunLimits, TheCancelFlagStopsAnEndlessLoop) {
  vscript::ScriptEngine e;
  auto p = e.compile("var i := 0; while True do Inc(i);");
  ASSERT_FALSE(p->hasErrors());
  std::atomic<bool> cancel{false};
  vscript::RunOptions o;
  o.cancel = &cancel;
  // Sets the flag from another thread after 50 ms, while run() is busy in the endless loop. The
  // flag is atomic because both threads touch it.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel = true;
  });
  vscript::RunResult r = p->run(o);
  // Joined only after run() returns. A std::thread destroyed while still joinable calls
  // std::terminate.
  stopper.join();
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.messages.asText().find("Script stopped"), std::string::npos);
}

TEST(RunLimits, TheCancelFlagIsNotCaughtByTheScriptAndStopsRecursion) {
  vscript::ScriptEngine e;
  auto p = e.compile("procedure F; begin try F; except PrintLn('caught'); end; end; while True do F;");
  ASSERT_FALSE(p->hasErrors());
  // The flag is already set before the run starts, so nothing is printed. The except in F, which
  // would catch script exceptions such as the recursion limit, does not catch the stop.
  std::atomic<bool> cancel{true};
  vscript::RunOptions o;
  o.cancel = &cancel;
  vscript::RunResult r = p->run(o);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.output, "");
}

TEST(RunLimits, TheCancelFlagAndTheStepBudgetStopIntegerRoutines) {
  vscript::ScriptEngine e;
  // Both scripts use integers only. Spin would loop until n wraps below zero, and Deep(60) would
  // make about 2^61 calls, so only the cancel flag or the budget ends them.
  auto loop = e.compile("function Spin(n : Integer) : Integer; begin while n >= 0 do n := n + 1; Result := n; end; PrintLn(Spin(0));");
  auto calls = e.compile("function Deep(n : Integer) : Integer; begin if n > 0 then Result := Deep(n - 1) + Deep(n - 1) else Result := 1; end;"
                         "PrintLn(Deep(60));");
  for (auto* p : {loop.get(), calls.get()}) {
    ASSERT_FALSE(p->hasErrors());
    // Each limit gets fresh options for its own run, so the preset flag does not carry into the
    // budget run.
    std::atomic<bool> cancel{true};
    vscript::RunOptions o;
    o.cancel = &cancel;
    vscript::RunResult r = p->run(o);
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.messages.asText().find("Script stopped"), std::string::npos);
    vscript::RunOptions b;
    b.stepBudget = 5000;
    r = p->run(b);
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.messages.asText().find("Step budget exceeded"), std::string::npos);
  }
}

TEST(RunLimits, TheStepBudgetEndsARun) {
  vscript::ScriptEngine e;
  // The try/except around Inc does not catch the budget stop, so the loop ends with the run.
  auto p = e.compile("var i := 0; repeat try Inc(i); except end; until False;");
  vscript::RunOptions o;
  o.stepBudget = 1000;
  vscript::RunResult r = p->run(o);
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.messages.asText().find("Step budget exceeded"), std::string::npos);
}

TEST(RunLimits, AGrowingScriptRunsOutOfMemoryBeforeTheProcessDoes) {
  vscript::ScriptEngine e;
  auto arrays = e.compile("var a : array of array of Integer; while True do begin var b : array of Integer; b.SetLength(100000); a.Add(b); end;");
  auto text = e.compile("var s := 'x'; while True do s := s + s;");
  // printed text is the run's too: an endless printer is stopped with what it printed so far
  auto printer = e.compile("while True do PrintLn('the same line again and again');");
  vscript::RunOptions o;
  // 64 << 20 is 64 MiB (67108864 bytes). The same limit applies to arrays, strings and printed
  // text in each of the three scripts.
  o.memoryLimit = 64u << 20;
  for (auto* p : {arrays.get(), text.get(), printer.get()}) {
    ASSERT_FALSE(p->hasErrors());
    vscript::RunResult r = p->run(o);
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.messages.asText().find("Out of memory"), std::string::npos);
    // The output kept up to the stop counts against the limit, so it can never be longer than the
    // limit.
    EXPECT_LE(r.output.size(), o.memoryLimit);
  }
  // A second run of the printer keeps more than 60 MiB of output, so the stop comes near the limit
  // rather than early.
  EXPECT_GT(printer->run(o).output.size(), size_t{60} << 20);
  // within the limit, a run is not disturbed and later runs start afresh
  auto small = e.compile("var a : array of Integer; a.SetLength(1000); PrintLn(a.Length);");
  // Raw output here is not passed through lf(), so the engine's "\r\n" line end is part of the
  // expected text.
  EXPECT_EQ(small->run(o).output, "1000\r\n");
}

}  // namespace
