#include "platform/Services.h"

#include "platform/Dialogs.h"
#include "platform/Terminator.h"

namespace {
template<typename Interface, typename Real>
struct Slot
{
    Interface *current = nullptr;
    Interface &get()
    {
        static Real real;
        return current ? *current : real;
    }
};

Slot<Dialogs, QtDialogs> g_dialogs;
Slot<Terminator, QtTerminator> g_terminator;
}

namespace Services {
Dialogs &dialogs() { return g_dialogs.get(); }
void setDialogs(Dialogs *d) { g_dialogs.current = d; }

Terminator &terminator() { return g_terminator.get(); }
void setTerminator(Terminator *t) { g_terminator.current = t; }
}
