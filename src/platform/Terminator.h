#pragma once

// Ending the program at once: no window's unload handler runs.
class Terminator
{
public:
    virtual ~Terminator() = default;
    virtual void endProgramAtOnce() = 0;
    // Whether the program has been told to end: work that lets pending
    // events run (a print going out line by line) stops once it has.
    virtual bool isEnding() const = 0;
};

// Leaves the event loop and the process. Windows are hidden at once and
// destroyed without their close handlers, so nothing is saved on the way.
class QtTerminator : public Terminator
{
public:
    void endProgramAtOnce() override;
    bool isEnding() const override;
};

// True once the program has been told to end at once; unload handlers
// check it so that a window destroyed on the way out saves nothing.
bool programIsEnding();
