#pragma once

#include "platform/WholeFile.h"
#include "store/RecordFile.h"
#include "store/RecordTexts.h"
#include "store/SearchColumns.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>

// The program's whole database: an ordered table of records, each a handle
// and its data, loaded once from "list.dat" in the program folder and
// rewritten whole after every change.
//
// Slots run from 0 to RecordCount(); slot 0 is always empty and never shown
// or saved. A deletion leaves a copy of the last record above RecordCount()
// until the next append resizes the table.
//
// Beside the texts the store keeps the search columns, every text
// case-folded, which follow each change in place, so that the search never
// folds a text on a keystroke.
class RecordStore
{
public:
    static constexpr qint16 MaxRecords = 32767;

    struct LoadResult
    {
        bool damaged = false;  // the file did not read back whole
        QString problem;  // what was wrong with it
        QString keptAs;  // where the file as it was has been kept; empty if that failed
        // list.dat is something else than a regular file (a pipe, a device,
        // a link to nothing…): it is neither read nor ever written, and
        // problem says what it is.
        bool notAFile = false;
        // Whole files that saves interrupted before they ended (the program
        // killed, the power gone) had beside list.dat: the version it was
        // replacing, which may be another program's, or the one it was
        // putting in place. Each is kept under its copy's name, here.
        QStringList interruptedKeptAs;
    };

    struct SaveResult
    {
        bool ok = true;
        QString error;  // why the save failed
        // Another program had changed the file since it was last read or
        // written; what it held was kept in these copies. One, or two when
        // that program wrote it again while the save went on (the look
        // before the save and the save itself each keep what they find),
        // or a few where files cannot be swapped in one step.
        QStringList changedKeptAs;
    };

    // `moments`, for tests, stands in at the moments another program may
    // act while the file is read or written; it must outlive the store.
    explicit RecordStore(const WholeFile::Moments *moments = nullptr)
        : m_moments(moments)
    {
    }

    qint16 RecordCount() const { return m_count; }
    QString HandleText(int n) const { return m_texts.handle(n); }
    QString DataText(int n) const { return m_texts.data(n); }
    qsizetype slotCount() const { return m_texts.slotCount(); }
    // The texts of every slot. A copy costs next to nothing and keeps the
    // texts as they are now, whatever changes the store afterwards.
    const RecordTexts &texts() const { return m_texts; }

    // Records 1 to RecordCount(), case-folded, as the search compares them.
    // After a load begun by startLoading() they are folded afterwards: on
    // the thread startBuildingColumns() starts, which this waits for, or
    // else here, at their first use.
    const SearchColumns &columns() const;
    QString FoldedHandle(int n) const;
    QString FoldedData(int n) const;

    // Grows by one on every change; lets a reader see that what it derived
    // from the records is out of date.
    quint64 generation() const { return m_generation; }

    // The record file in the program folder. Missing is no failure: the store
    // stays as it was. A file that does not read back whole loads what can be
    // read faithfully and is first kept aside under a new name, unless an
    // earlier copy holds the same bytes. What interrupted saves left behind
    // is seen to first: their unfinished writes are removed, the whole
    // files they were swapping kept (LoadResult::interruptedKeptAs).
    LoadResult LoadRecords();
    // Begins LoadRecords' reading of the file (the leftovers' removal, the
    // read and the parse) on a thread of its own, so that it goes on while
    // the program makes its windows; the next LoadRecords waits for it and
    // takes what it read, as if it had read the file itself. The thread
    // touches no store: it fills a value that only LoadRecords takes over.
    void startLoading();
    // Folds the columns that a load begun by startLoading() left to be
    // built, on a thread of its own, from a copy of the texts. The program
    // calls it once its window has been drawn, so that the window's first
    // drawing does not share the machine with the folding; the first use
    // of the columns waits for them. Nothing when no columns are missing.
    void startBuildingColumns();
    // Writes the file whole and atomically, from one buffer of its bytes: a
    // failed save leaves the old file. A file that another program changed
    // since the store last read or wrote it is kept aside: by a look before
    // the write where the last save could not swap its file in, and by the
    // swap itself, which compares what it swapped out. One that is no
    // regular file is never written.
    SaveResult SaveRecords() const;
    // True from a failed save until the next one succeeds: the file then
    // lags behind the store.
    bool lastSaveFailed() const { return m_lastSaveFailed; }

    // Where the program ends. When the store has written list.dat since it
    // loaded it (or tried to), and list.dat no longer holds the store's
    // records (another program replaced it with others, removed it, or put
    // something there that is no regular file or cannot be read), the
    // store's records are kept in a copy beside it
    // (`list.dat.brevlo-<date>-<time>`) and list.dat stays as it is.
    // keptAs names the copy; error says why one was needed and could not
    // be written; problem, when list.dat cannot be read as a file at all,
    // says what it is.
    struct EndResult
    {
        bool needed = false;
        QString keptAs;
        QString error;
        QString problem;
    };
    EndResult keepOwnRecordsAtEnd() const;

    // False, and nothing changes, when the store already holds MaxRecords.
    bool AppendRecord(const QString &handle, const QString &data);
    void ReplaceRecord(qint16 n, const QString &handle, const QString &data);
    void DeleteRecord(qint16 n);

    // The file's bytes for the records as they stand.
    QByteArray serialize() const;

    static QString recordFilePath();

private:
    // What reading the record file found, before a store takes it.
    struct FileRead;
    static FileRead readRecordFile(const QString &path, RecordFile::Columns columns,
                                   const WholeFile::Moments *moments);
    LoadResult take(FileRead read);
    // Makes the columns whole: takes the ones being built, or builds them.
    void completeColumns() const;

    void setSlot(int n, const QString &handle, const QString &data);
    SaveResult writeRecordFile() const;
    bool swapsCoverChanges(const WholeFile::Target &target, const QString &path) const;
    bool holdsTheSameRecords(const QByteArray &bytes) const;

    const WholeFile::Moments *m_moments = nullptr;
    qint16 m_count = 0;
    RecordTexts m_texts;
    mutable SearchColumns m_columns;
    // The columns do not follow the texts yet: they are being built on
    // m_pendingColumns, or wait to be.
    mutable bool m_columnsMissing = false;
    mutable std::future<SearchColumns> m_pendingColumns;
    quint64 m_generation = 0;
    mutable bool m_lastSaveFailed = false;
    // The store has written the file since it loaded it.
    mutable bool m_wroteFile = false;
    // The file could not be read whole nor copied aside at the last load.
    mutable bool m_fileMustBeKept = false;
    // The file as the store last read or wrote it.
    mutable WholeFile::Stamp m_fileStamp;
    // The last save succeeded and swapped its file with the one in place,
    // comparing what came out.
    mutable bool m_lastWriteSwapped = false;
    // A read begun by startLoading() that LoadRecords has not taken yet.
    std::future<std::unique_ptr<FileRead>> m_pendingRead;
};
