#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <memory>

class QLockFile;

// One running program per program folder, so that two programs never write
// over each other's records. The first start in a folder holds a lock file
// in it and listens on a local channel named after the folder's real path;
// a later start in the same folder asks that one to come to the front and
// ends. A lock left by a program that no longer runs is taken over.
// Programs in different folders (different installations) run side by side.
//
// The channel is a socket in a folder of the user's alone: the runtime
// folder ($XDG_RUNTIME_DIR) where it is private and short enough for a
// socket path, else `brevlo-<uid>` in $TMPDIR, created private and refused
// when it is a link, another user's or open to others, and where that
// cannot be had (TMPDIR names a file, say), the same in /tmp. Both ends
// check that the other runs as the same user. A request is one short line,
// answered with one once taken; a connection that sends more, or takes
// longer, is dropped, and the listener outlives any number of connections
// and a lack of descriptors. The idle listener wakes for nothing: its
// socket is watched, so that one removed (by a cleaner of old files, say)
// is made again.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        First,  // this program runs; later starts reach it
        Forwarded,  // another program runs in the folder and has been asked forward
        NoAnswer,  // another program holds the folder but could not be reached; problem() says why where known
    };

    // What a connection has sent so far comes to.
    enum class Request {
        Incomplete,  // no whole line yet, and still short enough
        Activate,  // the program is asked to the front
        Invalid,  // anything else: the connection is dropped
    };
    static constexpr qsizetype MaxRequestBytes = 256;
    static constexpr int MaxRequestMs = 2000;
    static Request parseRequest(QByteArrayView received);

    // folder: the program folder as files in it are named; realPath: its
    // real path in the file system's own bytes.
    SingleInstance(const QString &folder, const QByteArray &realPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder, or reaches the program that holds it, which answers
    // once it has taken the request; Forwarded only then. While that one is
    // still starting (its lock taken, its channel not yet open or not yet
    // answering) this waits for it, up to `patienceMs`; a program that runs
    // gets a few seconds to answer.
    Outcome claim(int patienceMs = 10000);

    // Why the program that holds the folder could not be reached, or why
    // this one cannot be reached by later starts; empty when all is well.
    QString problem() const { return m_problem; }

    // The channel's name: from a hash of the folder's real path, short
    // enough for the system's limit on socket paths.
    static QString channelName(const QByteArray &realPath);
    // The socket's full path; empty where no private folder could be had.
    QString channelPath() const { return m_channelPath; }

    // Gives up the folder that this program holds, its lock file removed and
    // its channel closed: for the uninstaller, which starts as the program
    // ends and should find no lock file of a running program in the folder.
    static void releaseHeld();

signals:
    // A later start in the same folder asks the program to the front.
    void activationRequested();

private:
    class Listener;
    enum class Asked {
        Sent,  // and answered
        NoChannel,  // no one listens on the channel
        Busy,  // not reached this time (a full queue, no descriptor left)
        NoAnswer,  // reached, but it did not answer
        Stranger,  // another user's
    };

    bool tryLock();
    void listen();
    void release();
    Asked askFirst(qint64 answerMs);
    // How long ago the lock that holds the folder was taken.
    qint64 lockAgeMs() const;

    QString m_folder;
    QByteArray m_realPath;
    std::unique_ptr<QLockFile> m_lock;
    QString m_lockPath;
    bool m_lockInRuntimeFolder = false;
    QString m_runtimeFolder;
    bool m_ownRuntimeFolder = false;  // made by the program, not by the session
    QString m_channelPath;
    QString m_problem;
    Listener *m_listener = nullptr;
};
