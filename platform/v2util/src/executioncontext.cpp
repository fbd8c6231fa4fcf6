// Per-thread execution-context stack and its scope guard.
#include "v2util/executioncontext.h"

CXString BasicExecutionContext::Describe() const {
  CXString line;
  line.Format(u"%u %s(%d) %s", id_, sourceFile_, line_, contextText_);
  if (!text_.IsEmpty()) line += CXString(u": ") + text_;
  return line;
}

CXString ExecutionContextStack::Describe() const {
  CXString all;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i != 0) all += u'\n';
    all += entries_[i].Describe();
  }
  return all;
}

ExecutionContextStack& UtilitiesDllPerThreadStorage::GetExecutionContextStack() {
  thread_local ExecutionContextStack stack;
  return stack;
}

ExecutionContextLifetime::ExecutionContextLifetime(const BasicExecutionContext& context)
    : depth_(UtilitiesDllPerThreadStorage::GetExecutionContextStack().GetCount()) {
  UtilitiesDllPerThreadStorage::GetExecutionContextStack().Push(context);
}

ExecutionContextLifetime::~ExecutionContextLifetime() {
  // Back to the depth before the push, even if an inner guard was left unbalanced.
  ExecutionContextStack& stack = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
  while (stack.GetCount() > depth_) stack.Pop();
}
