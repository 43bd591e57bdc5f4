#include "ui/edit/RecordSaving.h"

#include "app/AppGlobals.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/Services.h"
#include "store/RecordStore.h"

namespace {
// The paths of the copies, as the user reads them: "a", "a and b",
// "a, b and c".
QString listOfCopies(const QStringList &paths)
{
    QStringList shown;
    for (const QString &path : paths)
        shown << Folders::shownPath(path);
    if (shown.size() < 2)
        return shown.join(QString());
    const QString last = shown.takeLast();
    return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Tells the user what a save came to where there is something to tell: a
// failure, with `failureTail` on what became of the change, and, once for
// each change another program made to the file, which copy holds it.
bool report(const RecordStore::SaveResult &saved, QWidget *parent, const QString &failureTail)
{
    const QString changedElsewhere = saved.changedKeptAs.size() < 2
        ? QStringLiteral("Another program had changed list.dat in the folder %1 since Brevlo last read or "
                         "wrote it. The file as that program left it has been kept as %2.")
              .arg(Folders::programFolderDisplayPath(), listOfCopies(saved.changedKeptAs))
        : QStringLiteral("Another program had changed list.dat in the folder %1 since Brevlo last read or "
                         "wrote it, and changed it again while Brevlo saved. The files as that program left "
                         "them have been kept as %2.")
              .arg(Folders::programFolderDisplayPath(), listOfCopies(saved.changedKeptAs));
    QString text;
    if (saved.ok) {
        if (saved.changedKeptAs.isEmpty())
            return true;
        text = changedElsewhere + QStringLiteral("\n\nlist.dat now holds the records shown in Brevlo.");
    } else {
        text = QStringLiteral("The records could not be saved in list.dat in the folder %1: %2.\n\n")
                   .arg(Folders::programFolderDisplayPath(), saved.error)
            + failureTail;
        if (!saved.changedKeptAs.isEmpty())
            text += QStringLiteral("\n\n") + changedElsewhere;
    }
    Services::dialogs().message(parent, text, ProgramTitle, Dialogs::Icon::Exclamation);
    return saved.ok;
}
}

bool saveAfterChange(RecordStore &store, QWidget *parent)
{
    return report(store.SaveRecords(), parent,
                  QStringLiteral("Your change is kept in the list. The next change that can be saved writes "
                                 "all records to the file, and the program tries again when it is closed."));
}

void saveLeftOverChanges(RecordStore &store, QWidget *parent)
{
    if (!store.lastSaveFailed())
        return;
    report(store.SaveRecords(), parent,
           QStringLiteral("The changes made since the last successful save are not in the file."));
}
