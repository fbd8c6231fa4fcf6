// Execution contexts: a per-thread stack of "what this thread is doing" entries that
// exception reports carry, so a report tells the path that led to a failure.
#pragma once

#include <vector>

#include "v2util/cxstring.h"
#include "win/types.h"

// One entry: an id, where it was entered (source file, line, class-and-method text), a
// flag and a free text. Plain value; copied onto the stack.
class BasicExecutionContext {
 public:
  BasicExecutionContext() = default;
  BasicExecutionContext(DWORD id, const CXString& sourceFile, const CXString& contextText, int line, bool flag,
                        const CXString& text)
      : id_(id), sourceFile_(sourceFile), contextText_(contextText), line_(line), flag_(flag), text_(text) {}

  DWORD GetId() const { return id_; }
  const CXString& GetSourceFile() const { return sourceFile_; }
  const CXString& GetContextText() const { return contextText_; }
  int GetLine() const { return line_; }
  bool GetFlag() const { return flag_; }
  const CXString& GetText() const { return text_; }
  // One line "id file(line) context[: text]" for reports.
  CXString Describe() const;

  friend bool operator==(const BasicExecutionContext&, const BasicExecutionContext&) = default;

 private:
  DWORD id_ = 0;
  CXString sourceFile_;
  CXString contextText_;
  int line_ = 0;
  bool flag_ = false;
  CXString text_;
};

// A thread's stack of contexts, innermost last.
class ExecutionContextStack {
 public:
  void Push(const BasicExecutionContext& context) { entries_.push_back(context); }
  // Removes the innermost entry (nothing when empty).
  void Pop() {
    if (!entries_.empty()) entries_.pop_back();
  }
  size_t GetCount() const { return entries_.size(); }
  bool IsEmpty() const { return entries_.empty(); }
  const BasicExecutionContext& GetAt(size_t i) const { return entries_.at(i); }
  const std::vector<BasicExecutionContext>& entries() const { return entries_; }
  // Lines of Describe(), outermost first, separated by '\n'.
  CXString Describe() const;

  friend bool operator==(const ExecutionContextStack&, const ExecutionContextStack&) = default;

 private:
  std::vector<BasicExecutionContext> entries_;
};

class UtilitiesDllPerThreadStorage {
 public:
  // The calling thread's execution-context stack (one per thread, lives as long as it).
  static ExecutionContextStack& GetExecutionContextStack();
};

// Scope guard: pushes a copy of `context` on the calling thread's stack and pops it when
// the scope ends. Must be destroyed on the thread that made it.
class ExecutionContextLifetime {
 public:
  explicit ExecutionContextLifetime(const BasicExecutionContext& context);
  ~ExecutionContextLifetime();
  ExecutionContextLifetime(const ExecutionContextLifetime&) = delete;
  ExecutionContextLifetime& operator=(const ExecutionContextLifetime&) = delete;

 private:
  size_t depth_;  // stack size before the push: the pop restores it
};
