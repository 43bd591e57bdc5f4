#pragma once

class Dialogs;
class LinePrinter;
class FileAssociation;
class ProgramStarter;
class Terminator;

// The replaceable services of the platform seam. Each has one real
// implementation; tests install recording fakes. Passing nullptr to a
// setter brings the real one back.
namespace Services {
Dialogs &dialogs();
void setDialogs(Dialogs *d);

Terminator &terminator();
void setTerminator(Terminator *t);

LinePrinter &linePrinter();
void setLinePrinter(LinePrinter *p);

ProgramStarter &programStarter();
void setProgramStarter(ProgramStarter *s);

FileAssociation &fileAssociation();
void setFileAssociation(FileAssociation *f);
}
