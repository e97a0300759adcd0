// Any text must compile and run without crashing, hanging or leaking: errors are fine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ScriptEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  vscript::ScriptEngine engine;
  try {
    auto prog = engine.compile(vscript::scriptTextToUtf8(text));
    if (!prog->hasErrors()) {
      vscript::RunOptions o;
      o.stepBudget = 20000;
      o.maxRecursion = 200;
      o.stackLimit = 1u << 20;
      prog->run(o);
    }
  } catch (const vscript::ScriptEngineError&) {
    // internal failures are reported, never crashes
  }
  return 0;
}
