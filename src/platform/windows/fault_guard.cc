// The fault guard: a frame of the thread's structured-exception chain (fs:0 on 32-bit
// Windows), installed around the call as a compiler's __try would install it, whose handler
// unwinds to it and resumes after the call with longjmp.
#include "platform/windows/fault_guard.h"

namespace tolmreports::platform {
namespace {

struct Registration {
  Registration* previous;
  EXCEPTION_DISPOSITION (*handler)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
  jmp_buf* resume;
};

Registration* ChainHead() {
  Registration* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void SetChainHead(Registration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

bool IsProcessorFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_PRIV_INSTRUCTION:
      return true;
    default:
      return false;
  }
}

EXCEPTION_DISPOSITION __cdecl Handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  if (!IsProcessorFault(record->ExceptionCode)) return ExceptionContinueSearch;
  RtlUnwind(frame, nullptr, record, nullptr);
  longjmp(*static_cast<Registration*>(frame)->resume, 1);
}

}  // namespace

bool CallGuardedAgainstFaults(const std::function<void()>& call) {
  jmp_buf resume;
  Registration registration{ChainHead(), &Handler, &resume};
  std::exception_ptr error;
  if (setjmp(resume) != 0) {
    SetChainHead(registration.previous);
    return false;
  }
  SetChainHead(&registration);
  // A C++ exception unwinds without the chain: it is caught inside the frame, so that the
  // frame leaves the chain before it goes on.
  try {
    call();
  } catch (...) {
    error = std::current_exception();
  }
  SetChainHead(registration.previous);
  if (error) std::rethrow_exception(error);
  return true;
}

}  // namespace tolmreports::platform
