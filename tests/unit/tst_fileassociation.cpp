// The file association lookup through GIO, against desktop entries and
// MIME defaults of the test's own, nothing of the machine's but its MIME
// type database.
#include "platform/FileAssociation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QTemporaryDir *g_home = nullptr;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}
}

class TestFileAssociation : public QObject
{
    Q_OBJECT

    QString m_browser;
    QString m_folder;

private slots:
    void initTestCase()
    {
        const QString root = g_home->path();
        // A browser whose path has blanks in it, registered for HTML.
        m_browser = root + QStringLiteral("/my browser/web view");
        writeFile(m_browser, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(m_browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(root + QStringLiteral("/data/applications/brevlo-test-browser.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=\"" + QFile::encodeName(m_browser)
                      + "\" %u\nMimeType=text/html;x-scheme-handler/http;\n");

        // A handler that runs in a terminal, registered for plain text: a
        // real program, so that only its Terminal key can rule it out.
        const QString viewer = root + QStringLiteral("/bin/text-viewer");
        writeFile(viewer, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(root + QStringLiteral("/data/applications/brevlo-test-terminal.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Test Terminal Viewer\nExec="
                      + QFile::encodeName(viewer)
                      + " %f\nTerminal=true\nMimeType=text/plain;x-scheme-handler/gopher;\n");
        // A link handler whose program is not there.
        writeFile(root + QStringLiteral("/data/applications/brevlo-test-gone.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Gone\nExec=" + QFile::encodeName(root)
                      + "/bin/no-such-browser %u\nMimeType=x-scheme-handler/ftp;\n");
        writeFile(root + QStringLiteral("/config/mimeapps.list"),
                  "[Default Applications]\ntext/html=brevlo-test-browser.desktop\n"
                  "text/plain=brevlo-test-terminal.desktop\n"
                  "x-scheme-handler/http=brevlo-test-browser.desktop\n"
                  "x-scheme-handler/gopher=brevlo-test-terminal.desktop\n"
                  "x-scheme-handler/ftp=brevlo-test-gone.desktop\n");

        m_folder = root + QStringLiteral("/program/");
        writeFile(m_folder + QStringLiteral("Pointer.html"),
                  "<!DOCTYPE html>\n<html><head><title>x</title></head><body></body></html>\n");
        writeFile(m_folder + QStringLiteral("blob.unknown-to-brevlo"), QByteArray("\x00\x01\x02\xff", 4));
        writeFile(m_folder + QStringLiteral("notes.txt"), "plain text\n");
    }

    void findsTheDefaultHandler_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("full path") << m_folder + QStringLiteral("Pointer.html");
        QTest::newRow("name in the default folder") << QStringLiteral("Pointer.html");
    }
    void findsTheDefaultHandler()
    {
        QFETCH(QString, file);
        QString buffer(255, u' ');
        const int rc = GioFileAssociation().findExecutable(file, m_folder, buffer);
        QVERIFY(rc > 32);
        // The path, one NUL, and the buffer's old blanks behind it.
        QCOMPARE(buffer.size(), 255);
        QCOMPARE(buffer.left(m_browser.size()), m_browser);
        QCOMPARE(buffer.at(m_browser.size()), QChar(u'\0'));
        QCOMPARE(buffer.mid(m_browser.size() + 1), QString(255 - m_browser.size() - 1, u' '));
    }

    // The handler the user has chosen for a kind of link, written as for a
    // file; one that runs in a terminal, or whose program is missing, is
    // none, and the buffer stays as it was.
    void findsTheSchemeHandler_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("found");
        QTest::newRow("http") << QStringLiteral("http") << true;
        QTest::newRow("handler that runs in a terminal") << QStringLiteral("gopher") << false;
        QTest::newRow("handler whose program is missing") << QStringLiteral("ftp") << false;
        QTest::newRow("no handler") << QStringLiteral("brevlo-none") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void findsTheSchemeHandler()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, found);
        QString buffer(255, u' ');
        const int rc = GioFileAssociation().findSchemeHandler(scheme, buffer);
        QCOMPARE(rc > 32, found);
        if (found) {
            QCOMPARE(buffer.left(m_browser.size() + 1), m_browser + QChar(u'\0'));
            QCOMPARE(buffer.mid(m_browser.size() + 1), QString(255 - m_browser.size() - 1, u' '));
        } else {
            QCOMPARE(buffer, QString(255, u' '));
        }
    }

    // The browser behind a desktop entry's command line, as it is started
    // with the address as its one argument.
    void programOfCommandLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/firefox-esr %u"
                               << "/usr/bin/firefox-esr";
        QTest::newRow("options behind it") << "chromium --new-window %U"
                                           << "chromium";
        QTest::newRow("quoted path with blanks") << "\"/opt/my browser/web\" %u"
                                                 << "/opt/my browser/web";
        QTest::newRow("through env") << "env MOZ_ENABLE_WAYLAND=1 -u X firefox %u"
                                     << "firefox";
        QTest::newRow("through /usr/bin/env") << "/usr/bin/env A=1 B=2 /usr/bin/epiphany %U"
                                              << "/usr/bin/epiphany";
        QTest::newRow("env alone") << "env A=1"
                                   << "";
        QTest::newRow("flatpak") << "/usr/bin/flatpak run --branch=stable org.mozilla.firefox @@u %u @@"
                                 << "";
        QTest::newRow("snap") << "snap run firefox %u"
                              << "";
        QTest::newRow("shell") << "sh -c \"firefox $1\" sh %u"
                               << "";
        QTest::newRow("unbalanced quote") << "\"/opt/browser %u"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void programOfCommandLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, program);
        QCOMPARE(::programOfCommandLine(line), program);
    }

    void leavesTheBufferAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("size");
        QTest::newRow("missing file") << m_folder + QStringLiteral("Gone.html") << 255;
        QTest::newRow("no program for the type") << m_folder + QStringLiteral("blob.unknown-to-brevlo") << 255;
        // Started with no terminal, it would show nothing at all.
        QTest::newRow("handler that runs in a terminal") << m_folder + QStringLiteral("notes.txt") << 255;
        QTest::newRow("path longer than the buffer") << m_folder + QStringLiteral("Pointer.html") << 8;
    }
    void leavesTheBufferAlone()
    {
        QFETCH(QString, file);
        QFETCH(int, size);
        QString buffer(size, u'#');
        QVERIFY(GioFileAssociation().findExecutable(file, m_folder, buffer) <= 32);
        QCOMPARE(buffer, QString(size, u'#'));
    }
};

int main(int argc, char **argv)
{
    // GIO reads where the desktop entries and defaults are once, on first
    // use, so the test's own folders are set before anything starts.
    QTemporaryDir home;
    g_home = &home;
    QDir().mkpath(home.path() + QStringLiteral("/share"));
    QFile::link(QStringLiteral("/usr/share/mime"), home.path() + QStringLiteral("/share/mime"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.path() + QStringLiteral("/share")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.path() + QStringLiteral("/etc")));

    QApplication app(argc, argv);
    TestFileAssociation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileassociation.moc"
