#include "ScriptValue.h"

#include <algorithm>
#include <new>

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

std::vector<std::unique_ptr<ObjectObj>>*& dyingObjects() {
  thread_local std::vector<std::unique_ptr<ObjectObj>>* list = nullptr;
  return list;
}

void ObjectRelease::operator()(ObjectObj* o) const {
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

ArrayObj::~ArrayObj() {
  if (charged)
    if (MemoryMeter* m = currentMeter()) m->used -= std::min(m->used, charged);
  releaseValues(items);
}

void releaseValues(std::vector<Value>& values) {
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
