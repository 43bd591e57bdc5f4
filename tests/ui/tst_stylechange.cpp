// A change of style while the main window shows leaves it as a window
// opened afresh in the new style: the client area keeps its size when the
// menu bar's row takes another height, and the options that the old style
// made grow to their captions are placed again.
#include "platform/Folders.h"
#include "store/RecordStore.h"
#include "ui/main/MainForm.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Fusion with a taller menu row and wide option indicators.
class RoomyStyle : public QProxyStyle
{
public:
    RoomyStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_MenuBarVMargin)
            return 9;
        if (metric == PM_ExclusiveIndicatorWidth)
            return 40;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle *styleNamed(const QString &name)
{
    return name == QLatin1String("roomy") ? new RoomyStyle : QStyleFactory::create(name);
}

// Where the window's parts are: the client area and every control.
QList<QRect> layoutOf(const MainForm &f)
{
    return {QRect(QPoint(), f.centralWidget()->size()),
            f.Frame1->geometry(),
            f.Option1->geometry(),
            f.Option2->geometry(),
            f.Option3->geometry(),
            f.Label1->geometry(),
            f.Text1->geometry(),
            f.List1->geometry()};
}
}

class TestStyleChange : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    static std::unique_ptr<MainForm> shown(RecordStore &store)
    {
        auto f = std::make_unique<MainForm>(store, nullptr, MainForm::WarmUp::None);
        f->show();
        if (!QTest::qWaitForWindowExposed(f.get()))
            return nullptr;
        QTest::qWait(50);
        return f;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Folders::setProgramFolderPathForTesting(m_folder.path());
    }

    void cleanup() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    void asAFreshWindow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("to a taller menu row and wider options")
            << QStringLiteral("Fusion") << QStringLiteral("roomy");
        QTest::newRow("back to the plain style") << QStringLiteral("roomy") << QStringLiteral("Fusion");
        QTest::newRow("Windows to Fusion") << QStringLiteral("Windows") << QStringLiteral("Fusion");
    }
    void asAFreshWindow()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QApplication::setStyle(styleNamed(after));
        RecordStore freshStore;
        const auto fresh = shown(freshStore);
        QVERIFY(fresh);
        const QList<QRect> expected = layoutOf(*fresh);
        const int height = fresh->height();
        QFile::remove(m_folder.filePath(QStringLiteral("QZ.ini")));

        QApplication::setStyle(styleNamed(before));
        RecordStore store;
        const auto live = shown(store);
        QVERIFY(live);
        const QList<QRect> old = layoutOf(*live);
        QApplication::setStyle(styleNamed(after));
        QTRY_COMPARE(layoutOf(*live), expected);
        QCOMPARE(live->height(), height);
        if (before != QLatin1String("Windows"))
            QVERIFY(old != expected);  // the styles differ where it matters
    }
};

QTEST_MAIN(TestStyleChange)
#include "tst_stylechange.moc"
