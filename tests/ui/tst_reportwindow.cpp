// The uninstaller's window on real widgets: a normal window with its
// title and Brevlo's icon, the headline above the details, the Close
// button as the default with the focus, and Close, Enter and Esc each
// ending it.
#include "ReportWindow.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

// Builds the uninstaller's window from a headline, a details text and a bool, and judges it from
// outside, through the child widgets found in it. The icon and the absence of a details box are
// read without showing the window. The report and the ways to end it need it on screen first,
// since exposure, focus and closing mean nothing before that.
class TestReportWindow : public QObject
{
    Q_OBJECT

private slots:
    void showsTheReport()
    {
        ReportWindow window(
            QStringLiteral("The removal of Brevlo from /opt/b is incomplete: 1 file could not be removed."),
            QStringLiteral("Could not remove:\n  brevlo: Permission denied\n"), false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Uninstall Brevlo"));
        // The mask strips the hint bits and leaves the window type. Comparing for equality
        // matters, because Qt::Dialog contains the Qt::Window bit and would pass a mere bit test.
        QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Window);

        QStringList labels;
        for (const QLabel *label : window.findChildren<QLabel *>())
            if (!label->text().isEmpty())
                labels << label->text();
        QCOMPARE(labels,
                 QStringList{"The removal of Brevlo from /opt/b is incomplete: 1 file could not be removed."});
        const auto details = window.findChildren<QPlainTextEdit *>();
        QCOMPARE(details.size(), 1);
        QCOMPARE(details.first()->toPlainText(),
                 QStringLiteral("Could not remove:\n  brevlo: Permission denied\n"));
        QVERIFY(details.first()->isReadOnly());

        const auto buttons = window.findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text().remove(u'&'), QStringLiteral("Close"));
        QVERIFY(buttons.first()->isDefault());
        QCOMPARE(QApplication::focusWidget(), buttons.first());
    }

    // The program's own icon at every size it is drawn in, not a generic one.
    void carriesTheProgramsIcon()
    {
        ReportWindow window(QStringLiteral("Brevlo has been removed from /opt/b."), QString(), true);
        const QIcon icon = window.windowIcon();
        QCOMPARE(
            icon.availableSizes(),
            (QList<QSize>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
        for (const int size : {16, 64, 256}) {
            const QString file = QStringLiteral(":/brevlo/icons/hicolor/%1x%1/apps/brevlo.png").arg(size);
            // Images of different pixel formats are never equal, so both sides are converted to
            // one. QCOMPARE looks at the device pixel ratio too, hence the reset to 1.
            QImage got = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            got.setDevicePixelRatio(1);
            QCOMPARE(got, QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }

    void withoutDetailsOnlyTheHeadline()
    {
        ReportWindow window(
            QStringLiteral("Nothing was removed: the list of installed files, /x, is a pipe, not a file."),
            QString(), false);
        QVERIFY(window.findChildren<QPlainTextEdit *>().isEmpty());
    }

    void ends_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close") << "click";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Esc") << "esc";
    }
    void ends()
    {
        QFETCH(QString, how);
        ReportWindow window(QStringLiteral("Brevlo has been removed from /opt/b."),
                            QStringLiteral("Removed:\n  brevlo\n"), true);
        window.show();
        window.activateWindow();
        // Key events go to the focus widget, and QApplication::focusWidget() is null until the
        // window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPushButton *close = window.findChild<QPushButton *>();
        // Any word other than "click" and "enter" ends up as Esc, so a new row in ends_data()
        // needs a branch of its own here.
        if (how == "click")
            QTest::mouseClick(close, Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), how == "enter" ? Qt::Key_Return : Qt::Key_Escape);
        // Keeps handling events until the window is hidden, so a close that takes a moment passes
        // as well.
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"
