#pragma once

class QWidget;
class RecordStore;

// Writing the record file after a change, and telling the user when it
// cannot be written. A change that could not be saved stays in the store,
// and the next save that succeeds writes every record.

// Saves the store; on failure tells the user at once, naming list.dat and
// the reason. True when the file now holds the store.
bool saveAfterChange(RecordStore &store, QWidget *parent);

// Where the program ends: when the last save failed and none has succeeded
// since, tries once more, and tells the user if that fails as well, so that
// no change is lost without a word.
void saveLeftOverChanges(RecordStore &store, QWidget *parent);
