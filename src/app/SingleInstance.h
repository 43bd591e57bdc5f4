#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One running program per program folder, so that two programs never write
// over each other's records. The first start in a folder holds a lock file
// in it and listens on a local channel named after the folder's real path;
// a later start in the same folder asks that one to come to the front and
// ends. A lock left by a program that no longer runs is taken over.
// Programs in different folders (different installations) run side by side.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        First,      // this program runs; later starts reach it
        Forwarded,  // another program runs in the folder and has been asked forward
        NoAnswer,   // another program holds the folder but could not be reached
    };

    // folder: the program folder as files in it are named; realPath: its
    // real path in the file system's own bytes.
    SingleInstance(const QString &folder, const QByteArray &realPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder, or reaches the program that holds it. While that
    // one is still starting (its lock taken, its channel not yet open) this
    // waits for it, up to `patienceMs`.
    Outcome claim(int patienceMs = 10000);

    // The channel's name: from a hash of the folder's real path, short
    // enough for the system's limit on socket paths.
    static QString channelName(const QByteArray &realPath);

    // Gives up the folder that this program holds, its lock file removed and
    // its channel closed: for the uninstaller, which starts as the program
    // ends and should find no lock file of a running program in the folder.
    static void releaseHeld();

signals:
    // A later start in the same folder asks the program to the front.
    void activationRequested();

private:
    bool tryLock();
    void listen();
    void release();
    bool askFirst();

    QString m_folder;
    QByteArray m_realPath;
    std::unique_ptr<QLockFile> m_lock;
    bool m_lockInRuntimeFolder = false;
    QString m_runtimeFolder;
    QString m_channelPath;
    bool m_channelAbstract = false;
    QLocalServer *m_server = nullptr;
};
