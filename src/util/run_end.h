// The one way a run ends early: after an error line (or, for a chain without
// residues, the loader's warning), after the usage text, and after a failure
// of the decomposition.
//
// Code that finds a fatal condition writes its line and then calls
//
//     end_run(1);      // or end_run(0) after the usage text
//
// never std::exit. end_run throws a RunEnd; the entry point (main.cpp)
// catches it around everything it does and returns its status, so the
// process ends exactly as exit(status) would have ended it: the same status,
// the same lines before it, standard output and standard error flushed.
//
// It is an exception and not exit() so that a caller in the same process,
// such as a fuzz target or a unit test, can take the end of a run, look at
// its status and go on. Objects on the way up are destroyed, so a fatal path
// must not leave anything unowned (an open FILE*, a block from vector()):
// release it before the call or hold it in an owning object. RunEnd is
// deliberately not derived from std::exception, so that the handlers that
// turn a std::exception into an error line never take it; and no code may
// catch it with catch (...) without throwing it on.
#pragma once

struct RunEnd {
  int status;
};

[[noreturn]] void end_run(int status);
