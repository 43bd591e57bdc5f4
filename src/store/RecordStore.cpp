#include "store/RecordStore.h"

#include "platform/FileExists.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"
#include "store/CaseFold.h"
#include "store/RecordFile.h"

#include <QDateTime>
#include <QFile>

QString RecordStore::recordFilePath()
{
    return Folders::programFolderPath() + QStringLiteral("/list.dat");
}

void RecordStore::resizeSlots(qsizetype slotTotal)
{
    m_handle.resize(slotTotal);
    m_data.resize(slotTotal);
    m_foldedHandle.resize(slotTotal);
    m_foldedData.resize(slotTotal);
}

void RecordStore::setSlot(int n, const QString &handle, const QString &data)
{
    m_handle[n] = RecordFile::normalizeLineBreaks(handle);
    m_data[n] = RecordFile::normalizeLineBreaks(data);
    m_foldedHandle[n] = foldCase(m_handle[n]);
    m_foldedData[n] = foldCase(m_data[n]);
}

namespace {
// Keeps a copy of the file beside it under a name not yet taken.
QString keepAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int i = 2; QFile::exists(target); ++i)
        target = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(i);
    // Read and written here rather than with QFile::copy, which can report
    // success for a file that refuses to be read and leave an empty copy.
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return QString();
    return WholeFile::write(target, bytes) ? target : QString();
}
}

RecordStore::LoadResult RecordStore::LoadRecords()
{
    LoadResult result;
    const QString path = recordFilePath();
    if (!FileExists(path))
        return result;

    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    if (!opened || file.error() != QFileDevice::NoError) {
        // Nothing could be read, so nothing is loaded; the file itself is
        // untouched, and kept aside in case a change would write over it.
        result.damaged = true;
        result.problem = file.errorString();
        result.keptAs = keepAside(path);
        m_fileMustBeKept = result.keptAs.isEmpty();
        return result;
    }
    file.close();

    const RecordFile::Parsed parsed = RecordFile::parse(bytes);
    const qsizetype count = parsed.handles.size();
    m_count = static_cast<qint16>(count);
    m_handle.clear();
    m_data.clear();
    m_foldedHandle.clear();
    m_foldedData.clear();
    resizeSlots(count + 1);
    for (qsizetype i = 0; i < count; ++i)
        setSlot(int(i + 1), parsed.handles.at(i), parsed.data.at(i));
    ++m_generation;

    if (parsed.damaged) {
        result.damaged = true;
        result.problem = parsed.problem;
        result.keptAs = keepAside(path);
        m_fileMustBeKept = result.keptAs.isEmpty();
    }
    return result;
}

QByteArray RecordStore::serialize() const
{
    QByteArray out = RecordFile::countLine(m_count);
    for (int n = 1; n <= m_count; ++n) {
        out += TextCodec::encode(m_handle.at(n));
        out += "\r\n";
        out += TextCodec::encode(m_data.at(n));
        out += "\r\n";
    }
    return out;
}

RecordStore::SaveResult RecordStore::SaveRecords() const
{
    const SaveResult result = writeRecordFile();
    m_lastSaveFailed = !result.ok;
    return result;
}

RecordStore::SaveResult RecordStore::writeRecordFile() const
{
    // A file that did not read back whole, and of which no copy could be
    // kept, is never written over: it may hold records the store lacks.
    if (m_fileMustBeKept) {
        if (keepAside(recordFilePath()).isEmpty())
            return {false, QStringLiteral("the file could not be read completely when the program "
                                          "started, and no copy of it could be kept, so it is not "
                                          "written over")};
        m_fileMustBeKept = false;
    }
    SaveResult result;
    result.ok = WholeFile::write(recordFilePath(), serialize(), &result.error);
    return result;
}

bool RecordStore::AppendRecord(const QString &handle, const QString &data)
{
    if (m_count >= MaxRecords)
        return false;
    ++m_count;
    resizeSlots(m_count + 1);
    setSlot(m_count, handle, data);
    ++m_generation;
    return true;
}

void RecordStore::ReplaceRecord(qint16 n, const QString &handle, const QString &data)
{
    Q_ASSERT(n >= 1 && n <= m_count);
    setSlot(n, handle, data);
    ++m_generation;
}

void RecordStore::DeleteRecord(qint16 n)
{
    Q_ASSERT(n >= 1 && n <= m_count);
    const int last = m_count - 1;
    for (int i = n; i <= last; ++i) {
        m_handle[i] = m_handle[i + 1];
        m_data[i] = m_data[i + 1];
        m_foldedHandle[i] = m_foldedHandle[i + 1];
        m_foldedData[i] = m_foldedData[i + 1];
    }
    --m_count;
    ++m_generation;
}
