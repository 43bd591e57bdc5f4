// The main window with the window settings file and its resize rules, on
// real widgets: saved values come back through the load handler, the
// controls follow every resize, and closing writes the file.
#include "app/WindowSettings.h"
#include "platform/Folders.h"
#include "platform/Twips.h"
#include "platform/WindowGeometry.h"
#include "store/RecordStore.h"
#include "ui/main/MainForm.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestMainFormGeometry : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString iniPath() const { return m_dir->path() + QStringLiteral("/QZ.ini"); }

    void writeIni(const QByteArray &bytes)
    {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readIni()
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    static void compareOuter(const MainForm &form, float w, float h, float t, float l)
    {
        const WindowGeometry::Outer g = WindowGeometry::outer(&form);
        QCOMPARE(g.width, w);
        QCOMPARE(g.height, h);
        QCOMPARE(g.top, t);
        QCOMPARE(g.left, l);
    }

    // The client area lies below the menu bar; the controls stand where the
    // resize rules put them for that area plus the frame allowance of
    // 120 x 690 twips, whatever the window's real frame.
    static void compareLayout(const MainForm &form, float clientWidth, float clientHeight)
    {
        const QWidget *client = form.centralWidget();
        const int menu = form.menuBar()->height();
        QCOMPARE(client->geometry(), QRect(0, menu, form.width(), form.height() - menu));
        QCOMPARE(client->size(), Twips::toPixelRect(0, 0, clientWidth, clientHeight).size());
        const float W = clientWidth + 120, H = clientHeight + 690;
        QCOMPARE(form.List1->geometry(), Twips::toPixelRect(120, 1320, W - 360, H - 2120));
        QCOMPARE(form.Text1->geometry(), Twips::toPixelRect(960, 960, W - 1200, 285));
        QCOMPARE(form.lblNomatchesFound->geometry(),
                 Twips::toPixelRect((W - 1695) / 2, 1420, 1695, 285));
        QCOMPARE(form.Frame1->geometry(), Twips::toPixelRect(120, 240, W - 360, 615));
        QCOMPARE(form.Option3->geometry(), Twips::toPixelRect(W - 1315, 240, 735, 255));
        QCOMPARE(form.Option2->geometry(), Twips::toPixelRect((W - 1095) / 2, 240, 735, 255));
        // Every edge keeps its distance from the client area's: the list
        // ends 110 twips above its bottom, the list, search box and frame
        // 120 twips from its right.
        QCOMPARE(form.List1->geometry().bottom() + 1, Twips::toPixels(clientHeight - 110));
        for (const QWidget *w : {static_cast<const QWidget *>(form.List1),
                                 static_cast<const QWidget *>(form.Text1),
                                 static_cast<const QWidget *>(form.Frame1)})
            QCOMPARE(w->geometry().right() + 1, Twips::toPixels(clientWidth - 120));
    }

    // The client area of a window of this outer size: the frame and the
    // menu bar taken off.
    static float clientWidthOf(const MainForm &form, float outerWidth)
    {
        const QMargins m = WindowGeometry::frameMargins(&form);
        return outerWidth - Twips::fromPixels(m.left() + m.right());
    }
    static float clientHeightOf(const MainForm &form, float outerHeight)
    {
        const QMargins m = WindowGeometry::frameMargins(&form);
        return outerHeight - Twips::fromPixels(m.top() + m.bottom() + form.menuBar()->height());
    }
    // The outer size that a client area of this size gives.
    static float outerWidthOf(const MainForm &form, float clientWidth)
    {
        return clientWidth + (7200 - clientWidthOf(form, 7200));
    }
    static float outerHeightOf(const MainForm &form, float clientHeight)
    {
        return clientHeight + (4500 - clientHeightOf(form, 4500));
    }

private slots:
    void initTestCase() { Twips::setPerPixelForTesting(15); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        Folders::setProgramFolderPathForTesting(m_dir->path());
    }

    void savedGeometryComesBackAndIsSavedAgain()
    {
        writeIni(WindowSettings::format(7200, 4500, 1200, 900));
        const QByteArray before = readIni();
        RecordStore store;
        MainForm form(store);
        compareOuter(form, 7200, 4500, 1200, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        compareOuter(form, 7200, 4500, 1200, 900);
        compareLayout(form, clientWidthOf(form, 7200), clientHeightOf(form, 4500));
        QVERIFY(form.close());
        QCOMPARE(readIni(), before);
    }

    void controlsFollowEveryResize()
    {
        RecordStore store;
        MainForm form(store);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        WindowGeometry::setOuterSize(&form, 6735, 4005);
        QTRY_COMPARE(WindowGeometry::outer(&form).width, 6735.f);
        compareLayout(form, clientWidthOf(form, 6735), clientHeightOf(form, 4005));
        WindowGeometry::setOuterHeight(&form, 5010);
        QTRY_COMPARE(WindowGeometry::outer(&form).height, 5010.f);
        compareLayout(form, clientWidthOf(form, 6735), clientHeightOf(form, 5010));
        // Below the minimum the window system holds the client area at
        // 2895 x 1740, the 3015 x 2430 of the rules less the allowance.
        WindowGeometry::setOuterSize(&form, 2000, 1000);
        QTRY_COMPARE(WindowGeometry::outer(&form).width, outerWidthOf(form, 2895));
        QCOMPARE(WindowGeometry::outer(&form).height, outerHeightOf(form, 1740));
        compareLayout(form, 2895, 1740);
    }

    void belowTheMinimumComesBackAsTheMinimum()
    {
        writeIni("2000\r\n1000\r\n-45\r\n-60\r\n");
        RecordStore store;
        MainForm form(store);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        compareOuter(form, outerWidthOf(form, 2895), outerHeightOf(form, 1740), -45, -60);
        compareLayout(form, 2895, 1740);
    }

    void aFaultPartWayKeepsWhatWasRead()
    {
        RecordStore store;
        WindowGeometry::Outer designed;
        {
            MainForm plain(store);
            designed = WindowGeometry::outer(&plain);
        }
        writeIni("7200\r\nabc\r\n1200\r\n900\r\n");
        MainForm form(store);
        compareOuter(form, 7200, designed.height, designed.top, designed.left);
    }

    // A saved place that leaves no part of the title bar on the screen, or
    // a size the window system cannot hold, brings the window back at its
    // designed place and size; a window partly off the screen comes back
    // exactly where it was.
    void outOfReachComesBackAsDesigned_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("asSaved");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QByteArray right = QByteArray::number(Twips::fromPixels(screen.right() + 1));
        const QByteArray below = QByteArray::number(Twips::fromPixels(screen.bottom() + 1));
        QTest::newRow("right of the screen") << "7200,4500,1200," + right << false;
        QTest::newRow("below the screen") << "7200,4500," + below + ",900" << false;
        QTest::newRow("title bar just above the screen") << QByteArray("7200,4500,-345,900") << false;
        QTest::newRow("left of the screen") << QByteArray("7200,4500,1200,-7200") << false;
        QTest::newRow("wider than X holds") << QByteArray("600000,4500,1200,900") << false;
        QTest::newRow("higher than X holds") << QByteArray("7200,600000,1200,900") << false;
        QTest::newRow("mostly left of the screen") << QByteArray("7200,4500,1200,-7185") << true;
        QTest::newRow("title bar partly above") << QByteArray("7200,4500,-330,900") << true;
        QTest::newRow("reaching past the right edge") << "7200,4500,1200," + QByteArray::number(
            Twips::fromPixels(screen.right())) << true;
    }
    void outOfReachComesBackAsDesigned()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, asSaved);
        RecordStore store;
        WindowGeometry::Outer designed;
        {
            MainForm plain(store);
            designed = WindowGeometry::outer(&plain);
        }
        writeIni(ini + "\r\n");
        MainForm form(store);
        const QList<QByteArray> saved = ini.split(',');
        if (asSaved)
            compareOuter(form, saved[0].toFloat(), saved[1].toFloat(), saved[2].toFloat(), saved[3].toFloat());
        else
            compareOuter(form, designed.width, designed.height, designed.top, designed.left);
    }

    void closingWritesTheFile()
    {
        RecordStore store;
        MainForm form(store);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        WindowGeometry::setOuterSize(&form, 6000, 3000);
        WindowGeometry::setOuterPosition(&form, 300, 450);
        QTRY_COMPARE(WindowGeometry::outer(&form).width, 6000.f);
        QVERIFY(form.close());
        QCOMPARE(readIni(), WindowSettings::format(6000, 3000, 450, 300));
    }

    void anUnwritableFolderIsQuiet()
    {
        Folders::setProgramFolderPathForTesting(m_dir->path() + QStringLiteral("/no/such/folder"));
        RecordStore store;
        MainForm form(store);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.close());
        QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/no/such/folder/QZ.ini")));
    }
};

QTEST_MAIN(TestMainFormGeometry)
#include "tst_mainformgeometry.moc"
