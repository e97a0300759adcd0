#include "ScriptValue.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace vscript {

namespace {

// Heap parts waiting to be freed by the outermost release on this thread.
thread_local std::vector<std::shared_ptr<HeapObj>>* pending = nullptr;

// The run's meter on this thread; constant-initialised, so operator new reads it without a call.
struct MeterState {
  MemoryMeter* meter = nullptr;
  int quiet = 0;  // MeterQuiet scopes open
};
constinit thread_local MeterState meterState;

void drain(std::vector<std::shared_ptr<HeapObj>>& work) {
  while (!work.empty()) {
    std::shared_ptr<HeapObj> h = std::move(work.back());
    work.pop_back();
    h.reset();  // may queue its own children into `work`
  }
}

}  // namespace

MemoryMeter*& currentMeter() { return meterState.meter; }

MeterQuiet::MeterQuiet() { ++meterState.quiet; }
MeterQuiet::~MeterQuiet() { --meterState.quiet; }

std::vector<std::unique_ptr<ObjectObj>>*& dyingObjects() {
  thread_local std::vector<std::unique_ptr<ObjectObj>>* list = nullptr;
  return list;
}

void ObjectRelease::operator()(ObjectObj* o) const {
  MeterQuiet quiet;
  std::unique_ptr<ObjectObj> owned(o);
  if (o->finalizer && !o->destroyed)
    if (auto* list = dyingObjects()) {
      try {
        list->push_back(std::move(owned));
      } catch (const std::bad_alloc&) {
        // no room to remember it: the object goes without its destructor
      }
    }
}

ArrayObj::~ArrayObj() { releaseValues(items); }

void releaseValues(std::vector<Value>& values) {
  MeterQuiet quiet;
  bool outermost = pending == nullptr;
  std::vector<std::shared_ptr<HeapObj>> local;
  if (outermost) pending = &local;
  // pushed last first, so the worklist frees them in their order (destructors run in that order)
  for (auto it = values.rbegin(); it != values.rend(); ++it)
    if (it->h) pending->push_back(std::move(it->h));
  if (outermost) {
    drain(local);
    pending = nullptr;
  }
}

void releaseValue(Value& value) {
  if (!value.h) return;
  MeterQuiet quiet;
  bool outermost = pending == nullptr;
  std::vector<std::shared_ptr<HeapObj>> local;
  if (outermost) pending = &local;
  pending->push_back(std::move(value.h));
  if (outermost) {
    drain(local);
    pending = nullptr;
  }
}

}  // namespace vscript

// The global allocation functions, replaced so that a run's meter sees every block. Outside runs
// they cost one thread-local read more than the library's own.
using vscript::meterState;

namespace {

[[gnu::always_inline]] inline void* meteredAlloc(std::size_t n) {
  vscript::MemoryMeter* m = meterState.meter;
  if (m && !meterState.quiet && n > m->limit - std::min(m->limit, m->used)) throw std::bad_alloc();
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (m) m->used += malloc_usable_size(p);
  return p;
}

[[gnu::always_inline]] inline void meteredFree(void* p) noexcept {
  if (!p) return;
  if (vscript::MemoryMeter* m = meterState.meter) m->used -= std::min(m->used, malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return meteredAlloc(n); }
void* operator new[](std::size_t n) { return meteredAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return meteredAlloc(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return meteredAlloc(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { meteredFree(p); }
void operator delete[](void* p) noexcept { meteredFree(p); }
void operator delete(void* p, std::size_t) noexcept { meteredFree(p); }
void operator delete[](void* p, std::size_t) noexcept { meteredFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { meteredFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { meteredFree(p); }
