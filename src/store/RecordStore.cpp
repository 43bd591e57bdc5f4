#include "store/RecordStore.h"

#include "platform/Logging.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"
#include "store/RecordFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

QString RecordStore::recordFilePath()
{
    return Folders::programFolderPath() + QStringLiteral("/list.dat");
}

QString RecordStore::FoldedHandle(int n) const
{
    return TextCodec::fromUtf8(columns().foldedHandle(n));
}

QString RecordStore::FoldedData(int n) const
{
    return TextCodec::fromUtf8(columns().foldedData(n));
}

const SearchColumns &RecordStore::columns() const
{
    if (m_columnsMissing)
        completeColumns();
    return m_columns;
}

void RecordStore::completeColumns() const
{
    if (m_pendingColumns.valid())
        m_columns = m_pendingColumns.get();
    else
        m_columns.build(m_texts, m_count);
    m_columnsMissing = false;
}

void RecordStore::setSlot(int n, const QString &handle, const QString &data)
{
    // Both texts in one block of their own.
    const QByteArray h = TextCodec::encode(RecordFile::normalizeLineBreaks(handle));
    const QByteArray d = TextCodec::encode(RecordFile::normalizeLineBreaks(data));
    const QByteArray block = h + d;
    m_texts.keep(block);
    m_texts.setHandle(n, QByteArrayView(block.constData(), h.size()));
    m_texts.setData(n, QByteArrayView(block.constData() + h.size(), d.size()));
}

namespace {
// The copies kept beside the file.
QRegularExpression copyNames(const QString &fileName)
{
    return WholeFile::keptCopyNames(fileName);
}

// An earlier copy that holds exactly these bytes, if there is one.
QString earlierCopyOf(const QString &path, const QByteArray &bytes, const WholeFile::Moments *moments)
{
    const QFileInfo file(path);
    const QRegularExpression names = copyNames(file.fileName());
    const QFileInfoList candidates = file.dir().entryInfoList(
        {file.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo &candidate : candidates) {
        if (candidate.size() != bytes.size() || !names.match(candidate.fileName()).hasMatch())
            continue;
        const WholeFile::Contents copy = WholeFile::read(candidate.filePath(), bytes.size() + 1, moments);
        if (copy.outcome == WholeFile::Contents::Outcome::Read && copy.bytes == bytes)
            return candidate.filePath();
    }
    return QString();
}

// Keeps a copy of the file beside it under a name not yet taken, `word`
// saying why, unless an earlier copy holds the same bytes already; returns
// the copy's path, empty when no copy could be kept. `bytes`, when given,
// are the file's as just read. `seen` receives the stamp of the file copied.
QString keepAside(const QString &path, const QString &word, const WholeFile::Moments *moments,
                  const QByteArray *bytes = nullptr, WholeFile::Stamp *seen = nullptr)
{
    WholeFile::Contents read;
    if (!bytes) {
        // Read and written here rather than with QFile::copy, which can
        // report success for a file that refuses to be read and leave an
        // empty copy.
        read = WholeFile::read(path, -1, moments);
        if (read.outcome != WholeFile::Contents::Outcome::Read)
            return QString();
        if (seen)
            *seen = read.stamp;
        bytes = &read.bytes;
    }
    // A file that stays as it was is kept once, not at every start.
    const QString earlier = earlierCopyOf(path, *bytes, moments);
    if (!earlier.isEmpty())
        return earlier;

    const QString target = WholeFile::keptCopyPath(path, word);
    return WholeFile::write(target, *bytes, nullptr, nullptr, nullptr, moments) ? target : QString();
}

// What the program's own interrupted saves left beside list.dat, where
// its link ends, and beside the copies kept next to it: the whole files
// that were being swapped are kept (their paths returned), the unfinished
// writes removed.
QStringList tidySaveLeftovers(const QString &path)
{
    const QFileInfo file(path);
    QStringList kept = WholeFile::keepInterruptedSwapsOf(path);
    kept += WholeFile::keepInterruptedSwaps(file.path(), copyNames(file.fileName()), path);
    WholeFile::removeLeftoversOf(path);
    WholeFile::removeLeftovers(file.path(), copyNames(file.fileName()));
    return kept;
}
}

struct RecordStore::FileRead
{
    QString path;
    LoadResult result;  // a problem found before anything could be parsed
    bool read = false;  // the file was read whole: bytes, stamp and parsed hold it
    WholeFile::Stamp stamp;
    QByteArray bytes;
    RecordFile::Parsed parsed;
};

// Reads and parses the file at path, touching nothing but the file system
// and what it returns, so that it may run on any thread.
RecordStore::FileRead RecordStore::readRecordFile(const QString &path, RecordFile::Columns columns,
                                                  const WholeFile::Moments *moments)
{
    FileRead out;
    out.path = path;
    out.result.interruptedKeptAs = tidySaveLeftovers(path);
    WholeFile::Contents file = WholeFile::read(path, -1, moments);
    switch (file.outcome) {
    case WholeFile::Contents::Outcome::Missing:
        out.stamp = WholeFile::Stamp::missing();
        return out;
    case WholeFile::Contents::Outcome::NotAFile:
        // Something that is no regular file (a pipe, a device, a link to
        // nothing) is never read nor written, and the user hears why.
        out.stamp = WholeFile::Stamp::missing();
        out.result.notAFile = true;
        out.result.problem = file.problem;
        return out;
    case WholeFile::Contents::Outcome::Unreadable:
        out.result.damaged = true;
        out.result.problem = file.problem;
        return out;
    case WholeFile::Contents::Outcome::Read:
        break;
    }
    out.stamp = file.stamp;
    out.parsed = RecordFile::parse(file.bytes, columns);
    out.bytes = std::move(file.bytes);
    out.read = true;
    return out;
}

RecordStore::LoadResult RecordStore::take(FileRead read)
{
    LoadResult result = std::move(read.result);
    m_fileStamp = read.stamp;
    if (!read.read) {
        if (result.damaged) {
            // Nothing could be read, so nothing is loaded; the file itself
            // is untouched, and kept aside in case a change would write
            // over it.
            result.keptAs = keepAside(read.path, QStringLiteral("damaged"), m_moments);
            m_fileMustBeKept = result.keptAs.isEmpty();
        }
        return result;
    }

    RecordFile::Parsed &parsed = read.parsed;
    // Columns still being built belong to the records replaced now.
    if (m_pendingColumns.valid())
        m_pendingColumns.wait();
    m_pendingColumns = {};
    m_count = static_cast<qint16>(parsed.count);
    m_texts = std::move(parsed.texts);
    m_columns = std::move(parsed.columns);
    m_columnsMissing = !parsed.columnsBuilt;
    ++m_generation;

    if (parsed.damaged) {
        result.damaged = true;
        result.problem = parsed.problem;
        result.keptAs = keepAside(read.path, QStringLiteral("damaged"), m_moments, &read.bytes);
        m_fileMustBeKept = result.keptAs.isEmpty();
    }
    return result;
}

RecordStore::LoadResult RecordStore::LoadRecords()
{
    if (m_pendingRead.valid())
        return take(std::move(*m_pendingRead.get()));
    return take(readRecordFile(recordFilePath(), RecordFile::Columns::Now, m_moments));
}

namespace {
int currentProcessor()
{
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

// The system starts a new thread on the processor of the thread that made
// it, where the two take turns until one of them is moved. Work done
// beside the caller moves to another processor at once, so that the
// caller, which goes on making or drawing the window, keeps its own; with
// one processor allowed, it stays.
void keepOffProcessor(int processor)
{
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (processor < 0 || processor >= CPU_SETSIZE || sched_getaffinity(0, sizeof allowed, &allowed) != 0
        || !CPU_ISSET(processor, &allowed) || CPU_COUNT(&allowed) < 2)
        return;
    CPU_CLR(processor, &allowed);
    sched_setaffinity(0, sizeof allowed, &allowed);
#else
    (void)processor;
#endif
}

// work() on a thread of its own, off the caller's processor; its result
// in the future returned. Throws std::system_error where no thread can be
// had.
template <class Work> auto besideCaller(Work work)
{
    return std::async(std::launch::async, [work = std::move(work), processor = currentProcessor()]() mutable {
        keepOffProcessor(processor);
        return work();
    });
}
}

void RecordStore::startLoading()
{
    if (m_pendingRead.valid())
        return;
    // The path is found here, on the caller's thread; the thread is given
    // nothing else.
    try {
        m_pendingRead = besideCaller([path = recordFilePath(), moments = m_moments] {
            // The columns wait: the program is making its window now.
            return std::make_unique<FileRead>(readRecordFile(path, RecordFile::Columns::Later, moments));
        });
    } catch (const std::system_error &error) {
        // No thread to be had: the load reads the file itself, as it
        // would without this.
        qCWarning(lcStore) << "could not read the record file ahead:" << error.what();
    }
}

void RecordStore::startBuildingColumns()
{
    if (!m_columnsMissing || m_pendingColumns.valid())
        return;
    // The thread reads its own copy of the texts, which nothing changes:
    // every change of the store completes the columns first.
    try {
        m_pendingColumns = besideCaller([texts = m_texts, count = int(m_count)] {
            SearchColumns columns;
            columns.build(texts, count);
            return columns;
        });
    } catch (const std::system_error &error) {
        // They are built where they are first needed instead.
        qCWarning(lcStore) << "could not fold the search columns ahead:" << error.what();
    }
}

namespace {
// Hands `put` the record file's bytes in order: the count line, then each
// text followed by CR LF, as the file holds them.
template <typename Put> void putRecordFile(const RecordTexts &texts, int count, Put put)
{
    put(QByteArrayView(RecordFile::countLine(count)));
    for (int n = 1; n <= count; ++n) {
        put(texts.handleBytes(n));
        put(QByteArrayView("\r\n"));
        put(texts.dataBytes(n));
        put(QByteArrayView("\r\n"));
    }
}
}

QByteArray RecordStore::serialize() const
{
    qsizetype size = 0;
    putRecordFile(m_texts, m_count, [&size](QByteArrayView bytes) { size += bytes.size(); });
    QByteArray out(size, Qt::Uninitialized);
    char *p = out.data();
    putRecordFile(m_texts, m_count, [&p](QByteArrayView bytes) {
        if (!bytes.isEmpty())
            std::memcpy(p, bytes.data(), size_t(bytes.size()));
        p += bytes.size();
    });
    return out;
}

RecordStore::SaveResult RecordStore::SaveRecords() const
{
    const SaveResult result = writeRecordFile();
    m_lastSaveFailed = !result.ok;
    return result;
}

namespace {
RecordStore::SaveResult refused(const QString &why)
{
    RecordStore::SaveResult result;
    result.ok = false;
    result.error = why;
    return result;
}
}

RecordStore::SaveResult RecordStore::writeRecordFile() const
{
    const QString path = recordFilePath();
    // Nothing but a regular file is written, nor read to be kept aside.
    const WholeFile::Target target = WholeFile::inspect(path);
    if (target.kind == WholeFile::Target::Kind::Other)
        return refused(target.problem);

    SaveResult result;
    // A file that did not read back whole, and of which no copy could be
    // kept, is never written over: it may hold records the store lacks.
    if (m_fileMustBeKept) {
        if (keepAside(path, QStringLiteral("damaged"), m_moments, nullptr, &m_fileStamp).isEmpty())
            return refused(QStringLiteral("the file could not be read completely when the program "
                                          "started, and no copy of it could be kept, so it is not "
                                          "written over"));
        m_fileMustBeKept = false;
    } else if (!swapsCoverChanges(target, path)
               && WholeFile::changeSince(m_fileStamp, path, m_moments) == WholeFile::Change::Changed) {
        // Another program wrote the file since the program last read or
        // wrote it: what it wrote is kept before the store replaces it.
        // A file that was removed meanwhile holds nothing to keep.
        WholeFile::Stamp seen;
        const QString kept = keepAside(path, QStringLiteral("changed"), m_moments, nullptr, &seen);
        if (kept.isEmpty())
            return refused(QStringLiteral("another program has changed the file since Brevlo last read "
                                          "or wrote it, and no copy of it could be kept, so it is not "
                                          "written over"));
        result.changedKeptAs.append(kept);
        // That version is kept now; a save that fails leaves it to compare with.
        m_fileStamp = seen;
    }
    // What another program writes while the file is being written is swapped
    // out in its place and kept too.
    WholeFile::Replacement replacement;
    replacement.expected = m_fileStamp;
    WholeFile::Stamp written;
    // The bytes go to the file a buffer at a time as they are made: a large
    // file is never copied whole first.
    const auto records = [this](WholeFile::Output &out) {
        putRecordFile(m_texts, m_count, [&out](QByteArrayView bytes) { out.add(bytes); });
    };
    result.ok = WholeFile::write(path, records, &result.error, &written, &replacement, m_moments);
    result.changedKeptAs += replacement.keptAs;
    if (result.ok) {
        m_fileStamp = written;
        m_wroteFile = true;
    }
    m_lastWriteSwapped = result.ok && replacement.exchanged;
    return result;
}

bool RecordStore::swapsCoverChanges(const WholeFile::Target &target, const QString &path) const
{
    // The last save swapped its file into place, so this one will too, and
    // what it swaps out is compared and kept: a look before writing would
    // only read the same file once more. Where list.dat is a link, that
    // look keeps a changed file beside the link, where it always was.
    return m_lastWriteSwapped && target.kind == WholeFile::Target::Kind::Regular
        && target.finalPath == QFile::encodeName(path);
}

RecordStore::EndResult RecordStore::keepOwnRecordsAtEnd() const
{
    EndResult result;
    // Records the store never wrote are the file's as it was read: another
    // program that replaced that file replaced nothing of the store's own.
    if (!m_wroteFile && !m_lastSaveFailed)
        return result;
    const QString path = recordFilePath();
    const WholeFile::Contents theirs = WholeFile::read(path, -1, m_moments);
    switch (theirs.outcome) {
    case WholeFile::Contents::Outcome::Read:
    case WholeFile::Contents::Outcome::Missing:
        // As the store last read or wrote it: a failed save was told of
        // already, and no other program's file stands there.
        if (WholeFile::unchanged(m_fileStamp, theirs))
            return result;
        if (theirs.outcome == WholeFile::Contents::Outcome::Read && holdsTheSameRecords(theirs.bytes))
            return result;
        break;
    case WholeFile::Contents::Outcome::NotAFile:
    case WholeFile::Contents::Outcome::Unreadable:
        // Whatever it is now, it holds none of the store's records.
        result.problem = theirs.problem;
        break;
    }
    const QByteArray ours = serialize();
    result.needed = true;
    result.keptAs = keepAside(path, QString::fromLatin1(WholeFile::BrevloWord), m_moments, &ours);
    if (result.keptAs.isEmpty())
        result.error = QStringLiteral("no copy could be written in the folder");
    return result;
}

bool RecordStore::holdsTheSameRecords(const QByteArray &bytes) const
{
    const RecordFile::Parsed parsed = RecordFile::parse(bytes);
    if (parsed.damaged || parsed.count != m_count)
        return false;
    for (int n = 1; n <= m_count; ++n) {
        if (parsed.texts.handleBytes(n) != m_texts.handleBytes(n)
            || parsed.texts.dataBytes(n) != m_texts.dataBytes(n))
            return false;
    }
    return true;
}

bool RecordStore::AppendRecord(const QString &handle, const QString &data)
{
    if (m_count >= MaxRecords)
        return false;
    columns();  // they follow the change from here on
    ++m_count;
    m_texts.resizeSlots(m_count + 1);
    setSlot(m_count, handle, data);
    m_columns.append(m_texts.handleBytes(m_count), m_texts.dataBytes(m_count));
    ++m_generation;
    return true;
}

void RecordStore::ReplaceRecord(qint16 n, const QString &handle, const QString &data)
{
    Q_ASSERT(n >= 1 && n <= m_count);
    columns();
    setSlot(n, handle, data);
    m_columns.replace(n, m_texts.handleBytes(n), m_texts.dataBytes(n));
    ++m_generation;
}

void RecordStore::DeleteRecord(qint16 n)
{
    Q_ASSERT(n >= 1 && n <= m_count);
    columns();
    // The slots above move down by one; the last one keeps its copy.
    m_texts.removeSlot(n, m_count);
    m_columns.remove(n);
    --m_count;
    ++m_generation;
}
