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

    // The width and height as the layout rules and the file see them (the
    // client area below the menu bar plus 120 x 690 twips), and the real
    // outer corner.
    static void compareSaved(const MainForm &form, float w, float h, float t, float l)
    {
        const WindowGeometry::LayoutSize size = WindowGeometry::layoutSize(&form);
        QCOMPARE(size.width, w);
        QCOMPARE(size.height, h);
        const WindowGeometry::Outer g = WindowGeometry::outer(&form);
        QCOMPARE(g.top, t);
        QCOMPARE(g.left, l);
        const QWidget *client = form.centralWidget();
        if (form.isVisible())
            QCOMPARE(client->size(), QSize(Twips::toPixels(w - 120), Twips::toPixels(h - 690)));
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
        QCOMPARE(form.lblNomatchesFound->geometry(), Twips::toPixelRect((W - 1695) / 2, 1420, 1695, 285));
        QCOMPARE(form.Frame1->geometry(), Twips::toPixelRect(120, 240, W - 360, 615));
        QCOMPARE(form.Option3->geometry(), Twips::toPixelRect(W - 1315, 240, 735, 255));
        QCOMPARE(form.Option2->geometry(), Twips::toPixelRect((W - 1095) / 2, 240, 735, 255));
        // Every edge keeps its distance from the client area's: the list
        // ends 110 twips above its bottom, the list, search box and frame
        // 120 twips from its right.
        QCOMPARE(form.List1->geometry().bottom() + 1, Twips::toPixels(clientHeight - 110));
        for (const QWidget *w :
             {static_cast<const QWidget *>(form.List1), static_cast<const QWidget *>(form.Text1),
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
        compareSaved(form, 7200, 4500, 1200, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        compareSaved(form, 7200, 4500, 1200, 900);
        compareLayout(form, 7080, 3810);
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
        QCOMPARE(WindowGeometry::layoutSize(&form).width, 3015.f);
        QCOMPARE(WindowGeometry::layoutSize(&form).height, 2430.f);
    }

    // A saved 2000 x 1000 comes back, and is saved again, as the smallest
    // size the rules allow.
    void belowTheMinimumComesBackAsTheMinimum()
    {
        writeIni("2000\r\n1000\r\n-45\r\n-60\r\n");
        RecordStore store;
        MainForm form(store);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        compareSaved(form, 3015, 2430, -45, -60);
        compareLayout(form, 2895, 1740);
        QVERIFY(form.close());
        QCOMPARE(readIni(), WindowSettings::format(3015, 2430, -45, -60));
    }

    // A value that cannot be read leaves it and the rest as designed: a
    // file holding only a width gives the designed height, framed or not.
    void aFaultPartWayKeepsWhatWasRead()
    {
        RecordStore store;
        WindowGeometry::Outer designedPlace;
        WindowGeometry::LayoutSize designedSize;
        {
            MainForm plain(store);
            designedPlace = WindowGeometry::outer(&plain);
            designedSize = WindowGeometry::layoutSize(&plain);
        }
        QCOMPARE(designedSize.width, 6810.f);
        QCOMPARE(designedSize.height, 3750.f);
        writeIni(" 7200 \r\nabc\r\n1200\r\n900\r\n");
        MainForm form(store);
        compareSaved(form, 7200, 3750, designedPlace.top, designedPlace.left);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(WindowGeometry::layoutSize(&form).width, 7200.f);
        QCOMPARE(WindowGeometry::layoutSize(&form).height, 3750.f);
        compareLayout(form, 7080, 3060);
    }

    // A saved place that leaves no part of the title bar on the screen
    // moves the window wholly onto the screen at its saved size; a size the
    // window system cannot hold brings it back at its designed place and
    // size; a window partly off the screen comes back exactly where it was.
    void outOfReachIsBroughtBack_data()
    {
        enum { AsSaved, Moved, AsDesigned };
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("comeback");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QByteArray right = QByteArray::number(Twips::fromPixels(screen.right() + 1));
        const QByteArray below = QByteArray::number(Twips::fromPixels(screen.bottom() + 1));
        QTest::newRow("right of the screen") << "7200,4500,1200," + right << int(Moved);
        QTest::newRow("below the screen") << "7200,4500," + below + ",900" << int(Moved);
        QTest::newRow("title bar just above the screen") << QByteArray("7200,4500,-345,900") << int(Moved);
        QTest::newRow("left of the screen") << QByteArray("7200,4500,1200,-7200") << int(Moved);
        QTest::newRow("far off, small") << QByteArray("2000,1000,-90000,-90000") << int(Moved);
        QTest::newRow("wider than X holds") << QByteArray("600000,4500,1200,900") << int(AsDesigned);
        QTest::newRow("higher than X holds") << QByteArray("7200,600000,1200,900") << int(AsDesigned);
        QTest::newRow("mostly left of the screen") << QByteArray("7200,4500,1200,-7185") << int(AsSaved);
        QTest::newRow("title bar partly above") << QByteArray("7200,4500,-330,900") << int(AsSaved);
        QTest::newRow("reaching past the right edge")
            << "7200,4500,1200," + QByteArray::number(Twips::fromPixels(screen.right())) << int(AsSaved);
    }
    void outOfReachIsBroughtBack()
    {
        enum { AsSaved, Moved, AsDesigned };
        QFETCH(QByteArray, ini);
        QFETCH(int, comeback);
        RecordStore store;
        WindowGeometry::Outer designedPlace;
        WindowGeometry::LayoutSize designedSize;
        {
            MainForm plain(store);
            designedPlace = WindowGeometry::outer(&plain);
            designedSize = WindowGeometry::layoutSize(&plain);
        }
        writeIni(ini + "\r\n");
        MainForm form(store);
        const QList<QByteArray> saved = ini.split(',');
        // Raised to the minimum, as any saved size.
        const float w = std::max(saved[0].toFloat(), 3015.f), h = std::max(saved[1].toFloat(), 2430.f);
        const WindowGeometry::LayoutSize size = WindowGeometry::layoutSize(&form);
        const WindowGeometry::Outer place = WindowGeometry::outer(&form);
        switch (comeback) {
        case AsSaved:
            compareSaved(form, w, h, saved[2].toFloat(), saved[3].toFloat());
            break;
        case Moved: {
            QCOMPARE(size.width, w);
            QCOMPARE(size.height, h);
            const QRect s = QGuiApplication::primaryScreen()->geometry();
            const QRectF screen(Twips::fromPixels(s.left()), Twips::fromPixels(s.top()),
                                Twips::fromPixels(s.width()), Twips::fromPixels(s.height()));
            QVERIFY2(screen.contains(QRectF(place.left, place.top, w, h)),
                     qPrintable(QStringLiteral("at %1, %2").arg(place.left).arg(place.top)));
            break;
        }
        case AsDesigned:
            compareSaved(form, designedSize.width, designedSize.height, designedPlace.top, designedPlace.left);
            break;
        }
    }

    // The file holds the client area plus 120 x 690 twips and the outer
    // corner, whatever frame the window has.
    void closingWritesTheFile()
    {
        RecordStore store;
        MainForm form(store);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        WindowGeometry::setOuterSize(&form, 6000, 3000);
        WindowGeometry::setOuterPosition(&form, 300, 450);
        QTRY_COMPARE(WindowGeometry::outer(&form).width, 6000.f);
        const QWidget *client = form.centralWidget();
        const float w = Twips::fromPixels(client->width()) + 120;
        const float h = Twips::fromPixels(client->height()) + 690;
        QCOMPARE(w, clientWidthOf(form, 6000) + 120);
        QVERIFY(form.close());
        QCOMPARE(readIni(), WindowSettings::format(w, h, 450, 300));
    }

    // At any screen density a file whose values are no whole number of
    // pixels comes back at the nearest pixels, and a window closed as it
    // came back saves the very values read, start after start.
    void noCreepAtAnyDensity_data()
    {
        QTest::addColumn<double>("twipsPerPixel");
        QTest::newRow("96 DPI") << 15.0;
        QTest::newRow("110 DPI") << 1440.0 / 110;
        QTest::newRow("120 DPI") << 12.0;
        QTest::newRow("192 DPI") << 7.5;
    }
    void noCreepAtAnyDensity()
    {
        QFETCH(double, twipsPerPixel);
        Twips::setPerPixelForTesting(twipsPerPixel);
        const auto restore = qScopeGuard([] { Twips::setPerPixelForTesting(15); });
        const QByteArray file = WindowSettings::format(7201, 4503, 1201, 901);
        writeIni(file);
        QByteArray saved[3];
        QSize client;
        for (QByteArray &bytes : saved) {
            RecordStore store;
            MainForm form(store);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            client = form.centralWidget()->size();
            QVERIFY(form.close());
            bytes = readIni();
        }
        QCOMPARE(saved[0], file);
        QCOMPARE(saved[1], file);
        QCOMPARE(saved[2], file);
        // The client area is the one nearest to the file's less 120 x 690.
        QCOMPARE(client.width(), int(std::lround((7201 - 120) / twipsPerPixel)));
        QCOMPARE(client.height(), int(std::lround((4503 - 690) / twipsPerPixel)));
    }

    // No window is no frame and no size, and nothing can be set on it; a
    // window's other children, whatever their names, are not taken for
    // what follows its geometry.
    void noWindowAndStrangeChildren()
    {
        QCOMPARE(WindowGeometry::frameMargins(nullptr), QMargins());
        QVERIFY(!WindowGeometry::isFramed(nullptr));
        QCOMPARE(WindowGeometry::outer(nullptr).width, 0.f);
        QCOMPARE(WindowGeometry::normalOuter(nullptr).height, 0.f);
        QCOMPARE(WindowGeometry::layoutSize(nullptr).width, 0.f);
        QCOMPARE(WindowGeometry::normalLayoutSize(nullptr).height, 0.f);
        QVERIFY(!WindowGeometry::setOuterLeft(nullptr, 100));
        QVERIFY(!WindowGeometry::setOuterHeight(nullptr, 100));
        QVERIFY(!WindowGeometry::setLayoutWidth(nullptr, 7200));
        WindowGeometry::setOuterPosition(nullptr, 1, 2);
        WindowGeometry::setOuterSize(nullptr, 3, 4);
        WindowGeometry::follow(nullptr);
        WindowGeometry::bringBack(nullptr);

        QWidget window;
        auto *stranger = new QObject(&window);
        stranger->setObjectName(QStringLiteral("brevlo_window_geometry"));
        QVERIFY(WindowGeometry::setOuterWidth(&window, 4500));
        QCOMPARE(WindowGeometry::frameMargins(&window), QMargins());
        QVERIFY(!WindowGeometry::isFramed(&window));
        QCOMPARE(WindowGeometry::outer(&window).width, 4500.f);
        QVERIFY(WindowGeometry::setLayoutHeight(&window, 3405));  // no menu bar: 3000 of client
        QCOMPARE(window.height(), 200);
        QCOMPARE(WindowGeometry::layoutSize(&window).height, 3405.f);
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
