// The about box on real widgets: its texts, its one focusable control and
// keys, opening it twice, and the link with the browser lookup and start
// faked at the platform seam.
#include "../support/Recorders.h"

#include "app/AppGlobals.h"
#include "app/CenterForm.h"
#include "platform/Dialogs.h"
#include "platform/FileAssociation.h"
#include "platform/Folders.h"
#include "platform/ProgramStarter.h"
#include "platform/ReadableColour.h"
#include "platform/Services.h"
#include "platform/Twips.h"
#include "platform/WindowGeometry.h"
#include "ui/help/AboutBox.h"
#include "ui/help/WebSite.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Fills the buffer as the system lookup does, with what the test chose.
class FakeAssociation : public FileAssociation
{
public:
    QString program;  // for the file; empty: no program associated
    QString linkHandler;  // for the scheme; empty: none
    QString askedFile, askedFolder;
    QStringList askedSchemes;
    int calls = 0;
    int findExecutable(const QString &file, const QString &directory, QString &buffer) override
    {
        ++calls;
        askedFile = file;
        askedFolder = directory;
        return fill(program, buffer);
    }
    int findSchemeHandler(const QString &scheme, QString &buffer) override
    {
        askedSchemes.append(scheme);
        return fill(linkHandler, buffer);
    }

private:
    static int fill(const QString &path, QString &buffer)
    {
        if (path.isEmpty())
            return FindExecutableResult::NoAssociation;
        buffer.replace(0, path.size(), path);
        buffer[path.size()] = QChar(u'\0');
        return FindExecutableResult::Found;
    }
};

// Starts every program but those it is told fail.
class PickyStarter : public ProgramStarter
{
public:
    QStringList failing;
    QList<QStringList> started;  // program, then its arguments
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started.append(QStringList{program} + arguments);
        return !failing.contains(program);
    }
};

QPoint outerPlace(const QWidget *w)
{
    const WindowGeometry::Outer o = WindowGeometry::outer(w);
    return QPoint(Twips::toPixels(o.left), Twips::toPixels(o.top));
}

QPoint centredPlace(const QWidget *w)
{
    const WindowGeometry::Outer o = WindowGeometry::outer(w);
    const CenteredPosition p =
        centeredPosition(WindowGeometry::screenWidth(w), WindowGeometry::screenHeight(w), o.width, o.height);
    return QPoint(Twips::toPixels(p.left), Twips::toPixels(p.top));
}

void unload()
{
    if (AboutBox *b = AboutBox::loaded())
        b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}

class TestAboutBox : public QObject
{
    Q_OBJECT

    QTemporaryDir m_program;
    RecordingDialogs m_dialogs;
    FakeAssociation m_association;
    PickyStarter m_starter;

private slots:
    void initTestCase()
    {
        Folders::setProgramFolderPathForTesting(m_program.path());
        InitApplication();
        VersionText = BuildVersionText();
        Services::setDialogs(&m_dialogs);
        Services::setFileAssociation(&m_association);
        Services::setProgramStarter(&m_starter);
    }
    void cleanupTestCase()
    {
        Services::setDialogs(nullptr);
        Services::setFileAssociation(nullptr);
        Services::setProgramStarter(nullptr);
    }
    void init()
    {
        m_dialogs.messages.clear();
        m_starter.started.clear();
        m_starter.failing.clear();
        m_association = FakeAssociation();
    }
    void cleanup() { unload(); }

    void texts()
    {
        AboutBox &box = AboutBox::showBox();
        QCOMPARE(box.windowTitle(), QStringLiteral("About Brevlo"));
        QCOMPARE(box.Label1->text(), QStringLiteral("Brevlo"));
        QCOMPARE(box.Label5->text(), QStringLiteral("Version 2.2.0"));
        QVERIFY(!box.Label2->text().isEmpty());
        QVERIFY(!box.Label3->text().isEmpty());
        QCOMPARE(box.Command1->text(), QStringLiteral("&Ok"));

        // The link shows the address it opens, without the scheme.
        QCOMPARE(QStringLiteral("http://") + box.Label4->text(), HomePageAddress);
        QCOMPARE(box.Label4->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(box.Label4->font().underline());
        QCOMPARE(box.Label4->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(box.Label4->pos(), Twips::toPixelRect(1920, 2040, 0, 0).topLeft());
        QCOMPARE(box.Label4->size(), box.Label4->sizeHint());

        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QVERIFY(!box.isModal());
    }

    // The link keeps pure blue on the light default and turns a lighter
    // blue that reads when the desktop switches to a dark scheme while the
    // box is open, and back again.
    void linkBlueFollowsThePalette()
    {
        AboutBox &box = AboutBox::showBox();
        const QPalette light = QApplication::palette();
        QCOMPARE(box.Label4->palette().color(QPalette::WindowText), QColor(0, 0, 255));

        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, QColor(0xe7, 0xe4, 0xe0));
        QApplication::setPalette(dark);
        QTRY_COMPARE(box.Label4->palette().color(QPalette::Window), QColor(0x22, 0x20, 0x20));
        const QColor blue = box.Label4->palette().color(QPalette::WindowText);
        QVERIFY(ReadableColour::contrastRatio(blue, QColor(0x22, 0x20, 0x20)) >= 4.5);
        QCOMPARE(blue.hsvHue(), 240);
        QCOMPARE(blue.blue(), 255);

        QApplication::setPalette(light);
        QTRY_COMPARE(box.Label4->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }

    void onlyOkTakesTheFocus()
    {
        AboutBox &box = AboutBox::showBox();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        const auto children = box.findChildren<QWidget *>();
        for (QWidget *w : children) {
            if (w != box.Command1)
                QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        }
        QTRY_COMPARE(QApplication::focusWidget(), box.Command1);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("space") << int(Qt::Key_Space) << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        QPointer<AboutBox> box = &AboutBox::showBox();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTRY_COMPARE(QApplication::focusWidget(), box->Command1);
        QTest::keyClick(box->Command1, Qt::Key(key));
        QCOMPARE(AboutBox::loaded() == nullptr, closes);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(box.isNull(), closes);
    }

    // Opened again while open: the same box, where the user moved it.
    // Closed and opened again: a new box, centred.
    void openingTwice()
    {
        QPointer<AboutBox> first = &AboutBox::showBox();
        const QPoint centred = outerPlace(first);
        QCOMPARE(centred, centredPlace(first));
        first->move(first->pos() + QPoint(41, -17));
        const QPoint moved = first->pos();

        QCOMPARE(&AboutBox::showBox(), first.data());
        QCOMPARE(first->pos(), moved);
        QVERIFY(first->isVisible());

        // Minimised by the user, it comes back from the icon where it was.
        first->showMinimized();
        QTRY_VERIFY(first->isMinimized());
        QCOMPARE(&AboutBox::showBox(), first.data());
        QVERIFY(!first->isMinimized());
        QCOMPARE(first->pos(), moved);

        QTest::mouseClick(first->Command1, Qt::LeftButton);
        QVERIFY(!AboutBox::loaded());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        AboutBox &second = AboutBox::showBox();
        QCOMPARE(outerPlace(&second), centred);
    }

    // A click on the link looks the browser up through "Pointer.html" and
    // starts it with the address as its one argument. When that gives no
    // program, or the program does not start, the program chosen for http
    // links is started instead; when that fails too, the user is told and
    // nothing else happens. The box stays open either way.
    void link_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("linkHandler");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("tried");
        QTest::addColumn<bool>("told");
        const QString a = QStringLiteral("/opt/My Browser/bin/browser"), b = QStringLiteral("/usr/bin/web");
        QTest::newRow("browser with blanks in its path")
            << a << QString() << QStringList() << QStringList{a} << false;
        QTest::newRow("the file's program comes first") << a << b << QStringList() << QStringList{a} << false;
        QTest::newRow("no program for the file: the link handler")
            << QString() << b << QStringList() << QStringList{b} << false;
        QTest::newRow("the file's program does not start: the link handler")
            << a << b << QStringList{a} << QStringList{a, b} << false;
        QTest::newRow("one program for both, it does not start")
            << a << a << QStringList{a} << QStringList{a} << true;
        QTest::newRow("neither") << QString() << QString() << QStringList() << QStringList() << true;
        QTest::newRow("the link handler does not start")
            << QString() << b << QStringList{b} << QStringList{b} << true;
    }
    void link()
    {
        QFETCH(QString, program);
        QFETCH(QString, linkHandler);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, tried);
        QFETCH(bool, told);
        m_association.program = program;
        m_association.linkHandler = linkHandler;
        m_starter.failing = failing;

        AboutBox &box = AboutBox::showBox();
        QTest::mouseClick(box.Label4, Qt::LeftButton);

        QCOMPARE(m_association.calls, 1);
        QCOMPARE(m_association.askedFile, AppFolder + QStringLiteral("Pointer.html"));
        QCOMPARE(m_association.askedFolder, AppFolder);
        QList<QStringList> expected;
        // Each program with the address as its one argument.
        for (const QString &p : tried)
            expected.append(QStringList{p, HomePageAddress});
        QCOMPARE(m_starter.started, expected);
        if (!m_association.askedSchemes.isEmpty())
            QCOMPARE(m_association.askedSchemes, QStringList{QStringLiteral("http")});
        if (told) {
            QCOMPARE(m_dialogs.messages.size(), 1);
            QCOMPARE(m_dialogs.messages.at(0).text, webSiteFailureText());
            QCOMPARE(m_dialogs.messages.at(0).title, QStringLiteral("Brevlo"));
            QCOMPARE(m_dialogs.messages.at(0).icon, Dialogs::Icon::Exclamation);
        } else {
            QVERIFY(m_dialogs.messages.isEmpty());
        }
        QCOMPARE(AboutBox::loaded(), &box);
        QVERIFY(box.isVisible());

        // Each click starts the browser anew.
        QTest::mouseClick(box.Label4, Qt::LeftButton);
        QCOMPARE(m_association.calls, 2);
        QCOMPARE(m_starter.started.size(), 2 * tried.size());
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
