/*
 * Ends the run by throwing a RunEnd that carries the status.
 */
#include "util/run_end.h"

void end_run(int status) { throw RunEnd{status}; }
