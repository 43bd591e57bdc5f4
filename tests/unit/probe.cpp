// A small program that the unit tests copy into folders of their own and
// start there, to see what the program's start-up code does in a folder
// that is really the executable's:
//   brevlo_probe records   loads list.dat of its folder, which must hold one
//                          record, adds one and saves; prints what it did
//   brevlo_probe hold      claims its folder as the program does; prints
//                          "first", "forwarded" or "no answer", then, while
//                          it holds the folder, "activated" for each request
//   brevlo_probe squat P   listens on the local socket P (in the abstract
//                          namespace where P starts with @), as another
//                          user's program might; prints "listening", then
//                          "got" and the bytes for each connection
#include "app/SingleInstance.h"
#include "platform/Folders.h"
#include "store/RecordStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

int records()
{
    say(QStringLiteral("folder ") + Folders::programFolderDisplayPath());
    if (Folders::programFolderPath().isEmpty())
        return 2;
    RecordStore store;
    store.LoadRecords();
    say(QStringLiteral("count %1").arg(store.RecordCount()));
    // Only in the folder whose list.dat the test wrote is anything saved.
    if (store.RecordCount() != 1)
        return 3;
    store.AppendRecord(QStringLiteral("added"), QStringLiteral("by the probe"));
    const RecordStore::SaveResult saved = store.SaveRecords();
    say(saved.ok ? QStringLiteral("saved") : QStringLiteral("not saved: ") + saved.error);
    return saved.ok ? 0 : 4;
}

int hold(QCoreApplication &app)
{
    SingleInstance instance(Folders::programFolderPath(), Folders::programFolderRealPath());
    QObject::connect(&instance, &SingleInstance::activationRequested, [] { say(QStringLiteral("activated")); });
    switch (instance.claim(3000)) {
    case SingleInstance::Outcome::First:
        say(QStringLiteral("first"));
        return app.exec();
    case SingleInstance::Outcome::Forwarded:
        say(QStringLiteral("forwarded"));
        return 0;
    case SingleInstance::Outcome::NoAnswer:
        say(QStringLiteral("no answer"));
        std::fputs(qPrintable(instance.problem() + u'\n'), stderr);
        return 1;
    }
    return 1;
}
}

int squat(const char *path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::min(std::strlen(path), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, path, length);
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + length);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(fd, 8) != 0) {
        std::perror("squat");
        return 1;
    }
    say(QStringLiteral("listening"));
    for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0)
            continue;
        char buffer[300];
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        say(QStringLiteral("got ") + QString::fromLatin1(buffer, n > 0 ? int(n) : 0).trimmed());
        ::close(client);
    }
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == u"records")
        return records();
    if (mode == u"hold")
        return hold(app);
    if (mode == u"squat" && argc > 2)
        return squat(argv[2]);
    return 64;
}
