/*
 * Gives each type the value a fresh variable holds and the name messages show for it, stores
 * associative-array entries, and looks members up through a class's parents. An associative array
 * keeps its entries in insertion order in a vector, and index maps the encoded text of each key to
 * that entry's position. find, insert and erase all encode the key through keyText first, so two
 * keys count as equal exactly when their encodings match.
 */
#include <algorithm>

#include "ScriptTree.h"

namespace vscript {

// Values that own a heap object (sets, arrays, records, associative arrays) are built new on each
// call, so no two variables share one.
Value Type::defaultValue() const {
  switch (kind) {
    case TK::Integer:
    case TK::Enum:
      // An enumeration starts at its smallest declared value, not at zero: values 3 and 5 give 3.
      // An enumeration with no values, and Integer, give 0.
      return Value::fromInt(kind == TK::Enum && !enumValues.empty() ? std::min_element(enumValues.begin(), enumValues.end(),
                                                                                      [](auto& a, auto& b) { return a.second < b.second; })->second
                                                                    : 0);
    case TK::Float: return Value::fromFloat(0);
    case TK::String: return Value::fromStr({});
    case TK::Boolean: return Value::fromBool(false);
    case TK::Set: {
      // a set is a value-type bit array over low..high of its element type
      auto a = std::make_shared<ArrayObj>();
      a->isStatic = true;
      a->low = low;
      // The bits are packed 64 to an Integer word: low 0 and high 255 give 255 / 64 + 1 = 4 words,
      // all clear.
      a->items.assign(static_cast<size_t>((high - low) / 64 + 1), Value::fromInt(0));
      Value v;
      v.t = VT::Arr;
      v.h = std::move(a);
      return v;
    }
    case TK::DynArray: {
      auto a = std::make_shared<ArrayObj>();
      a->elemType = elem;
      Value v;
      v.t = VT::Arr;
      v.h = std::move(a);
      return v;
    }
    case TK::StaticArray: {
      auto a = std::make_shared<ArrayObj>();
      a->isStatic = true;
      a->low = low;
      a->elemType = elem;
      int64_t n = high - low + 1;
      if (n > 0) {
        a->items.reserve(static_cast<size_t>(n));
        // Each element gets its own default, so records or arrays nested in the array are separate
        // objects.
        for (int64_t i = 0; i < n; ++i) a->items.push_back(elem->defaultValue());
      }
      Value v;
      v.t = VT::Arr;
      v.h = std::move(a);
      return v;
    }
    case TK::Record: {
      auto r = std::make_shared<RecordObj>();
      r->info = info;
      r->fields.reserve(info->fields.size());
      // A folded initial value is cloned for each record made; every other field takes its type's
      // default.
      for (FieldInfo* f : info->fields) r->fields.push_back(f->hasConstInit ? cloneValue(f->constInit) : f->type->defaultValue());
      Value v;
      v.t = VT::Rec;
      v.h = std::move(r);
      return v;
    }
    case TK::Class:
    case TK::Nil: return Value::nilObj();
    case TK::ClassRef: {
      Value v;
      v.t = VT::Class;
      v.cls = nullptr;
      return v;
    }
    case TK::FuncPtr: {
      Value v;
      v.t = VT::Func;
      return v;
    }
    case TK::Assoc: {
      auto a = std::make_shared<AssocObj>();
      a->elemType = elem;
      Value v;
      v.t = VT::Assoc;
      v.h = std::move(a);
      return v;
    }
    default: return Value();
  }
}

std::string Type::displayName() const {
  if (kind == TK::FuncPtr) {
    // "procedure TProc", "function (Integer): String", "function Test(const String): String"
    const char* word = sig && sig->result ? "function" : "procedure";
    if (!name.empty()) return std::string(word) + " " + name;
    if (!sig) return word;
    // a named routine without parameters is shown without brackets; a class method says so
    const std::string lead = std::string(sig->isClassMethod ? "class " : "") + word + " " + sig->name;
    if (!sig->name.empty() && sig->params.empty()) return lead + (sig->result ? ": " + sig->result->displayName() : "");
    std::string s = lead + "(";
    for (size_t k = 0; k < sig->params.size(); ++k) {
      if (k) s += ", ";
      switch (sig->params[k].mode) {
        case ParamMode::Const: s += "const "; break;
        case ParamMode::Var: s += "var "; break;
        case ParamMode::Out: s += "out "; break;
        case ParamMode::Lazy: s += "lazy "; break;
        default: break;
      }
      s += sig->params[k].type ? sig->params[k].type->displayName() : "?";
    }
    s += ")";
    if (sig->result) s += ": " + sig->result->displayName();
    return s;
  }
  if (!name.empty()) return name;
  switch (kind) {
    case TK::DynArray: return "array of " + (elem ? elem->displayName() : std::string("?"));
    case TK::StaticArray:
      return "array [" + std::to_string(low) + ".." + std::to_string(high) + "] of " + (elem ? elem->displayName() : std::string("?"));
    case TK::Assoc:
      return "array [" + (key ? key->displayName() : std::string("?")) + "] of " + (elem ? elem->displayName() : std::string("?"));
    case TK::Void: return "void";
    case TK::Record: return "anonymous record";
    case TK::ClassRef: return "class of " + (info ? info->name : std::string("?"));
    default: return "?";
  }
}

// Encodes a key as one byte for its value kind followed by its payload, so an Integer and a Float
// with the same bytes never collide. A Ref is followed to the value it names. Each field of a
// record, and each element of a static array, is written as its length, a colon and its own
// encoding, so different splits cannot give the same text. Anything else (objects, dynamic arrays)
// is keyed by its heap pointer, that is, by identity.
std::string AssocObj::keyText(const Value& k0) {
  const Value& k = k0.t == VT::Ref ? *k0.ref : k0;
  std::string out(1, static_cast<char>(k.t));
  switch (k.t) {
    case VT::Int: out.append(reinterpret_cast<const char*>(&k.i), sizeof k.i); break;
    case VT::Float: {
      double d = k.f == 0 ? 0.0 : k.f;  // -0 and 0 are one key
      out.append(reinterpret_cast<const char*>(&d), sizeof d);
      break;
    }
    case VT::Bool: out += k.b ? '1' : '0'; break;
    case VT::Str: out += k.s; break;
    case VT::Class: out.append(reinterpret_cast<const char*>(&k.cls), sizeof k.cls); break;
    case VT::Rec: {
      if (auto* r = static_cast<const RecordObj*>(k.h.get()))
        for (const Value& f : r->fields) {
          std::string t = keyText(f);
          out += std::to_string(t.size()) + ":" + t;
        }
      break;
    }
    case VT::Arr:
      // a static array is a value: keyed by its elements, as a record is
      if (auto* a = static_cast<const ArrayObj*>(k.h.get()); a && a->isStatic) {
        for (const Value& f : a->items) {
          std::string t = keyText(f);
          out += std::to_string(t.size()) + ":" + t;
        }
        break;
      }
      [[fallthrough]];
    default: {
      const HeapObj* p = k.h.get();
      out.append(reinterpret_cast<const char*>(&p), sizeof p);
      break;
    }
  }
  return out;
}

Value* AssocObj::find(const Value& k) {
  auto it = index.find(keyText(k));
  return it == index.end() ? nullptr : &entries[it->second].second;
}

// An existing key returns its slot. A new key is stored as a clone of the value a Ref names, and
// its value starts as the element type's default. The returned reference points into entries, so a
// later insert that grows the vector may move it.
Value& AssocObj::insert(const Value& k) {
  std::string t = keyText(k);
  auto it = index.find(t);
  if (it != index.end()) return entries[it->second].second;
  index.emplace(std::move(t), entries.size());
  entries.push_back({cloneValue(k.t == VT::Ref ? *k.ref : k), elemType ? elemType->defaultValue() : Value()});
  return entries.back().second;
}

bool AssocObj::erase(const Value& k) {
  auto it = index.find(keyText(k));
  if (it == index.end()) return false;
  size_t at = it->second;
  // Removing from the middle shifts every later entry down one, so each index position past at is
  // decremented to keep index and entries in step.
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
  index.erase(it);
  for (auto& [key, pos] : index)
    if (pos > at) --pos;
  return true;
}

// The nearest declaration wins: the search starts at this struct and walks up through its parents.
// The name must already be lower case, since members are keyed that way.
const Member* StructInfo::findMember(const std::string& lower) const {
  for (const StructInfo* s = this; s; s = s->parent) {
    auto it = s->members.find(lower);
    if (it != s->members.end()) return &it->second;
  }
  return nullptr;
}

}  // namespace vscript
