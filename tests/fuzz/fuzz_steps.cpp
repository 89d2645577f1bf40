// A step file (--steps).
#include "FuzzSupport.h"
#include "engine/steps/StepScript.h"

// The result is dropped: the run only exercises the parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)engine::ParseStepScript(fuzz::Text(data, size));
  return 0;
}
