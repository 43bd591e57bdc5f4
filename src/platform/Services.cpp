/*
 * Hands out each platform service as a reference, either to the real implementation or to a
 * replacement set at run time. Every getter goes through a Slot, whose pointer the matching setter
 * changes, so a replacement takes effect at the next getter call while references fetched earlier
 * keep their old object.
 */
#include "platform/Services.h"

#include "platform/Dialogs.h"
#include "platform/LinePrinter.h"
#include "platform/FileAssociation.h"
#include "platform/ProgramStarter.h"
#include "platform/Terminator.h"

namespace {
template <typename Interface, typename Real> struct Slot
{
    // Not owned: a replacement must stay alive until another pointer or nullptr is set.
    Interface *current = nullptr;
    Interface &get()
    {
        // Built at the first get(), even when a replacement is in use.
        static Real real;
        return current ? *current : real;
    }
};

Slot<Dialogs, QtDialogs> g_dialogs;
Slot<Terminator, QtTerminator> g_terminator;
Slot<LinePrinter, QtLinePrinter> g_linePrinter;
Slot<FileAssociation, GioFileAssociation> g_fileAssociation;
Slot<ProgramStarter, QtProgramStarter> g_programStarter;
}

namespace Services {
Dialogs &dialogs()
{
    return g_dialogs.get();
}
void setDialogs(Dialogs *d)
{
    g_dialogs.current = d;
}

Terminator &terminator()
{
    return g_terminator.get();
}
void setTerminator(Terminator *t)
{
    g_terminator.current = t;
}

LinePrinter &linePrinter()
{
    return g_linePrinter.get();
}
void setLinePrinter(LinePrinter *p)
{
    g_linePrinter.current = p;
}

ProgramStarter &programStarter()
{
    return g_programStarter.get();
}
void setProgramStarter(ProgramStarter *s)
{
    g_programStarter.current = s;
}

FileAssociation &fileAssociation()
{
    return g_fileAssociation.get();
}
void setFileAssociation(FileAssociation *f)
{
    g_fileAssociation.current = f;
}
}
