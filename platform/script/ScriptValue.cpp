#include "ScriptValue.h"

#include <algorithm>

namespace vscript {

namespace {

// Heap parts waiting to be freed by the outermost release on this thread.
thread_local std::vector<std::shared_ptr<HeapObj>>* pending = nullptr;

void drain(std::vector<std::shared_ptr<HeapObj>>& work) {
  while (!work.empty()) {
    std::shared_ptr<HeapObj> h = std::move(work.back());
    work.pop_back();
    h.reset();  // may queue its own children into `work`
  }
}

}  // namespace

MemoryMeter*& currentMeter() {
  thread_local MemoryMeter* meter = nullptr;
  return meter;
}

ArrayObj::~ArrayObj() {
  if (charged)
    if (MemoryMeter* m = currentMeter()) m->used -= std::min(m->used, charged);
  releaseValues(items);
}

void releaseValues(std::vector<Value>& values) {
  bool outermost = pending == nullptr;
  std::vector<std::shared_ptr<HeapObj>> local;
  if (outermost) pending = &local;
  for (Value& v : values)
    if (v.h) pending->push_back(std::move(v.h));
  if (outermost) {
    drain(local);
    pending = nullptr;
  }
}

void releaseValue(Value& value) {
  if (!value.h) return;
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
