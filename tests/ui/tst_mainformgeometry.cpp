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

    // The controls stand where the resize rules put them for this outer size.
    static void compareLayout(const MainForm &form, float W, float H)
    {
        QCOMPARE(form.List1->geometry(), Twips::toPixelRect(120, 1320, W - 360, H - 2120));
        QCOMPARE(form.Text1->geometry(), Twips::toPixelRect(960, 960, W - 1200, 285));
        QCOMPARE(form.lblNomatchesFound->geometry(),
                 Twips::toPixelRect((W - 1695) / 2, 1420, 1695, 285));
        QCOMPARE(form.Frame1->geometry(), Twips::toPixelRect(120, 240, W - 360, 615));
        QCOMPARE(form.Option3->geometry(), Twips::toPixelRect(W - 1315, 240, 735, 255));
        QCOMPARE(form.Option2->geometry(), Twips::toPixelRect((W - 1095) / 2, 240, 735, 255));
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
        compareLayout(form, 7200, 4500);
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
        compareLayout(form, 6735, 4005);
        WindowGeometry::setOuterHeight(&form, 5010);
        QTRY_COMPARE(WindowGeometry::outer(&form).height, 5010.f);
        compareLayout(form, 6735, 5010);
        // Below the minimum the window system holds it at 3015 x 2430.
        WindowGeometry::setOuterSize(&form, 2000, 1000);
        QTRY_COMPARE(WindowGeometry::outer(&form).width, 3015.f);
        QCOMPARE(WindowGeometry::outer(&form).height, 2430.f);
        compareLayout(form, 3015, 2430);
    }

    void belowTheMinimumComesBackAsTheMinimum()
    {
        writeIni("2000\r\n1000\r\n-45\r\n-60\r\n");
        RecordStore store;
        MainForm form(store);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        compareOuter(form, 3015, 2430, -45, -60);
        compareLayout(form, 3015, 2430);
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
