#pragma once

#include <QString>

// Measurements that need a process of their own, with nothing in its heap
// yet: the benchmark program starts itself again for each one, and the
// new process measures the one step and prints its time.
namespace FreshProcess {
// In the process started for one measurement: does it, prints its time
// and returns true (code: the exit code). Otherwise false.
bool runIfAsked(int argc, char **argv, int *code);

// What a fresh process is asked to do with the record file in a folder.
enum class Step {
    Load,  // the store loads it, as the program does at start
    Read,  // it is read into a buffer of its size
};

// Starts this program afresh to take the step; the milliseconds the step
// took in there, NaN when it could not be measured.
double ms(Step step, const QString &folder);
}
