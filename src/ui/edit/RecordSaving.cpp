#include "ui/edit/RecordSaving.h"

#include "app/AppGlobals.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/Services.h"
#include "store/RecordStore.h"

bool saveAfterChange(RecordStore &store, QWidget *parent)
{
    const RecordStore::SaveResult saved = store.SaveRecords();
    if (saved.ok)
        return true;
    const QString text =
        QStringLiteral("The records could not be saved in list.dat in the folder %1: %2.\n\n"
                       "Your change is kept in the list. The next change that can be saved writes "
                       "all records to the file, and the program tries again when it is closed.")
            .arg(Folders::programFolderPath(), saved.error);
    Services::dialogs().message(parent, text, ProgramTitle, Dialogs::Icon::Exclamation);
    return false;
}

void saveLeftOverChanges(RecordStore &store, QWidget *parent)
{
    if (!store.lastSaveFailed())
        return;
    const RecordStore::SaveResult saved = store.SaveRecords();
    if (saved.ok)
        return;
    const QString text =
        QStringLiteral("The records could not be saved in list.dat in the folder %1: %2.\n\n"
                       "The changes made since the last successful save are not in the file.")
            .arg(Folders::programFolderPath(), saved.error);
    Services::dialogs().message(parent, text, ProgramTitle, Dialogs::Icon::Exclamation);
}
