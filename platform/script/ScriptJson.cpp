// JSON values held by variants: parsing (depth-limited) and writing back as text.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ScriptLibrary.h"
#include "ScriptText.h"
#include "ScriptValue.h"

namespace vscript {

namespace {

// Limit on container nesting shared by reading and writing: value() fails past it, and write()
// puts "null" in place of anything nested deeper.
constexpr int kMaxDepth = 512;  // deeper text is refused rather than risking the stack

// Recursive-descent reader over s, with p as the read position. Each method returns false on
// failure after fail() has set error. s is held by reference, so the text must outlive the reader.
struct JsonReader {
  const std::string& s;
  size_t p = 0;
  std::string error;

  void skipSpace() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
  }
  bool fail(const std::string& what) {
    // Only the first failure is kept, with a 1-based position: a fault at p = 0 reads "at position
    // 1".
    if (error.empty()) error = what + " at position " + std::to_string(p + 1);
    return false;
  }
  bool literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    // compare() also differs when fewer than n characters remain, so a truncated "tru" at the end
    // of the text fails.
    if (s.compare(p, n, word) != 0) return fail("Invalid JSON");
    p += n;
    return true;
  }
  // Reads exactly four hex digits into out, advancing p; "00e9" gives 0xE9.
  bool hex4(uint32_t& out) {
    if (p + 4 > s.size()) return fail("Invalid JSON escape");
    out = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s[p++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
      else return fail("Invalid JSON escape");
    }
    return true;
  }
  // Entered with p on the opening quote and leaves p just after the closing one. Unescaped bytes,
  // including UTF-8 sequences, are copied as they stand; raw control characters are refused.
  bool string(std::string& out) {
    ++p;  // opening quote
    while (p < s.size() && s[p] != '"') {
      char c = s[p++];
      if (static_cast<unsigned char>(c) < 0x20) return fail("Invalid JSON string");
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character ends the loop, which then reports an unterminated
      // string.
      if (p >= s.size()) break;
      char e = s[p++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && p + 6 <= s.size() && s[p] == '\\' && s[p + 1] == 'u') {
            size_t save = p;
            p += 2;
            uint32_t lo = 0;
            if (!hex4(lo)) return false;
            if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            else p = save;
          }
          out += utf8FromCode(cp);
          break;
        }
        default: return fail("Invalid JSON escape");
      }
    }
    if (p >= s.size()) return fail("Unterminated JSON string");
    ++p;
    return true;
  }
  // Collects a loose run of digits, points, exponent letters and a sign that directly follows an
  // exponent letter, then lets strtoll or strtod decide. "12" gives Int 12 and "1e3" gives Float
  // 1000. "1.2.3" fails because strtod stops before the end.
  bool number(Value& out) {
    size_t start = p;
    bool isFloat = false;
    if (s[p] == '-') ++p;
    while (p < s.size() && (std::isdigit(static_cast<unsigned char>(s[p])) || s[p] == '.' || s[p] == 'e' || s[p] == 'E' ||
                            ((s[p] == '+' || s[p] == '-') && (s[p - 1] == 'e' || s[p - 1] == 'E')))) {
      if (!std::isdigit(static_cast<unsigned char>(s[p]))) isFloat = true;
      ++p;
    }
    std::string text = s.substr(start, p - start);
    if (text.empty() || text == "-") return fail("Invalid JSON number");
    char* end = nullptr;
    if (!isFloat) {
      // An integer beyond the range of long long sets ERANGE and falls through to strtod, so it
      // becomes a Float.
      errno = 0;
      long long v = std::strtoll(text.c_str(), &end, 10);
      if (errno == 0 && *end == 0) {
        out = Value::fromInt(v);
        return true;
      }
    }
    double d = std::strtod(text.c_str(), &end);
    if (*end != 0) return fail("Invalid JSON number");
    out = Value::fromFloat(d);
    return true;
  }
  // Dispatches on the first non-space character; depth counts the enclosing containers, with the
  // top level at 0.
  bool value(Value& out, int depth) {
    skipSpace();
    if (p >= s.size()) return fail("Unexpected end of JSON");
    if (depth > kMaxDepth) return fail("JSON nesting too deep");
    char c = s[p];
    if (c == '"') {
      std::string str;
      if (!string(str)) return false;
      out = Value::fromStr(std::move(str));
      return true;
    }
    // The comma expression sets out only after the literal has matched.
    if (c == 't') return literal("true") && (out = Value::fromBool(true), true);
    if (c == 'f') return literal("false") && (out = Value::fromBool(false), true);
    if (c == 'n') {
      if (!literal("null")) return false;
      // null is kept as a Json value holding a new JsonObj rather than as an empty Value.
      out = Value();
      out.t = VT::Json;
      out.h = std::make_shared<JsonObj>();
      return true;
    }
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return number(out);
    if (c != '[' && c != '{') return fail("Invalid JSON");
    auto obj = std::make_shared<JsonObj>();
    obj->kind = c == '[' ? JsonObj::Kind::Array : JsonObj::Kind::Object;
    char close = c == '[' ? ']' : '}';
    ++p;
    skipSpace();
    // An empty container such as "[]" closes at once. Otherwise a trailing comma, as in "[1,]",
    // makes value() fail with "Invalid JSON".
    if (p < s.size() && s[p] == close) {
      ++p;
    } else {
      for (;;) {
        skipSpace();
        std::string key;
        if (obj->kind == JsonObj::Kind::Object) {
          if (p >= s.size() || s[p] != '"') return fail("JSON member name expected");
          if (!string(key)) return false;
          skipSpace();
          if (p >= s.size() || s[p] != ':') return fail("\":\" expected in JSON");
          ++p;
        }
        Value item;
        if (!value(item, depth + 1)) return false;
        if (obj->kind == JsonObj::Kind::Array) obj->items.push_back(std::move(item));
        else obj->members.emplace_back(std::move(key), std::move(item));
        skipSpace();
        if (p < s.size() && s[p] == ',') {
          ++p;
          continue;
        }
        if (p < s.size() && s[p] == close) {
          ++p;
          break;
        }
        return fail(close == ']' ? "\"]\" expected in JSON" : "\"}\" expected in JSON");
      }
    }
    out = Value();
    out.t = VT::Json;
    out.h = std::move(obj);
    return true;
  }
};

void quote(const std::string& s, std::string& out) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Scalars are written directly, and any type other than the scalars and Json as null. Json
// containers recurse with depth + 1.
void write(const Value& v, std::string& out, int depth) {
  switch (v.t) {
    case VT::Int: out += std::to_string(v.i); return;
    case VT::Float: out += floatToStr(v.f); return;
    case VT::Bool: out += v.b ? "true" : "false"; return;
    case VT::Str: quote(v.s, out); return;
    case VT::Json: break;
    default: out += "null"; return;
  }
  // A Json-typed value holds a JsonObj in h. An empty handle, the Null kind or nesting past
  // kMaxDepth is written as null.
  const auto* j = static_cast<const JsonObj*>(v.h.get());
  if (!j || j->kind == JsonObj::Kind::Null || depth > kMaxDepth) {
    out += "null";
    return;
  }
  bool arr = j->kind == JsonObj::Kind::Array;
  out += arr ? '[' : '{';
  size_t n = arr ? j->items.size() : j->members.size();
  for (size_t k = 0; k < n; ++k) {
    if (k) out += ',';
    if (arr) {
      write(j->items[k], out, depth + 1);
    } else {
      quote(j->members[k].first, out);
      out += ':';
      write(j->members[k].second, out, depth + 1);
    }
  }
  out += arr ? ']' : '}';
}

}  // namespace

// Linear, case-sensitive search: returns the first member of that name, or nullptr when there is
// none.
const Value* JsonObj::member(const std::string& name) const {
  for (auto& m : members)
    if (m.first == name) return &m.second;
  return nullptr;
}

std::string JsonObj::toJson() const {
  std::string out;
  Value self;
  self.t = VT::Json;
  // write() only reads through the pointer; a non-owning alias keeps this object untouched
  self.h = std::shared_ptr<HeapObj>(std::shared_ptr<HeapObj>(), const_cast<JsonObj*>(this));
  write(self, out, 0);
  return out;
}

// Parses the whole text as one value, allowing only whitespace after it. out is set only on
// success and error only on failure; e.g. "[1] x" gives "Unexpected text after JSON at position
// 5".
bool parseJson(const std::string& text, Value& out, std::string& error) {
  JsonReader r{text, 0, {}};
  Value v;
  if (!r.value(v, 0)) {
    error = r.error;
    return false;
  }
  r.skipSpace();
  if (r.p != text.size()) {
    error = "Unexpected text after JSON at position " + std::to_string(r.p + 1);
    return false;
  }
  out = std::move(v);
  return true;
}

}  // namespace vscript
