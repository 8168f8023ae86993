/*
 * Passes the command line to RunScheduler and returns its exit code.
 */
#include "scheduler/window/SchedulerProgram.h"

int main(int argc, char** argv) { return sched::RunScheduler(argc, argv); }
