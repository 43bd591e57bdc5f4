// A kept-panel line edit looks exactly as a plain QLineEdit set up the same: side
// by side, each alone in a window of its own at the same place, both drawn
// by their windows and compared pixel by pixel, before and after a change
// under a panel drawn from the kept image.
#include "ui/main/KeptPanelLineEdit.h"

#include "SideBySide.h"

#include <QApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QtTest>

#include <functional>

namespace {
using Setup = std::function<void(QLineEdit &)>;

struct Pair : SideBySide<QLineEdit, KeptPanelLineEdit>
{
    Pair()
        : SideBySide(QSize(420, 60))
    {
        apply([](QLineEdit &b) { b.setGeometry(10, 12, 400, 24); });
    }

    // What the window shows of the box, drawn again just now, its window
    // active and the focus in the box or nowhere.
    static QImage shown(QLineEdit &box, bool focus)
    {
        activate(box);
        if (focus)
            box.setFocus(Qt::OtherFocusReason);
        else
            box.clearFocus();
        return drawnAgain(box);
    }

    // The box drawn on an image of its own, as grab() draws it, in the
    // same state.
    static QImage grabbed(QLineEdit &box, bool focus)
    {
        shown(box, focus);
        return box.grab().toImage();
    }

    // Both boxes as their windows show them, or as drawn on an image of
    // their own, alike; the first pixel that differs is told.
    bool same(bool focus, bool onImage = false)
    {
        const QImage a = onImage ? grabbed(plain, focus) : shown(plain, focus);
        const QImage b = onImage ? grabbed(ours, focus) : shown(ours, focus);
        return samePixels(a, b);
    }
};

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Highlight, QColor(0x30, 0x80, 0xd0));
    dark.setColor(QPalette::WindowText, Qt::white);
    return dark;
}

// A style of the application's kind that no factory makes by its name.
class UnnamedStyle : public QProxyStyle
{
public:
    UnnamedStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
};
}

class TestKeptPanelLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The cursor stays on: both boxes show it whenever they are drawn.
        QApplication::setCursorFlashTime(0);
    }
    void init() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    void looksAsPlainBox_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Setup>("change");  // applied once the panel is kept
        QTest::addColumn<bool>("focus");
        const Setup none = [](QLineEdit &) {};
        const Setup text = [](QLineEdit &b) { b.setText(QStringLiteral("Shelf 3, blue cover")); };
        QTest::newRow("empty") << none << none << false;
        QTest::newRow("placeholder") << Setup([](QLineEdit &b) {
            b.setPlaceholderText(QStringLiteral("Type to search"));
        }) << none << false;
        QTest::newRow("text") << text << none << false;
        QTest::newRow("text, focus") << text << none << true;
        QTest::newRow("selection") << text << Setup([](QLineEdit &b) { b.setSelection(2, 7); }) << true;
        QTest::newRow("disabled") << Setup([text](QLineEdit &b) {
            text(b);
            b.setEnabled(false);
        }) << none << false;
        QTest::newRow("read-only") << Setup([text](QLineEdit &b) {
            text(b);
            b.setReadOnly(true);
        }) << none << true;
        QTest::newRow("no frame") << Setup([text](QLineEdit &b) {
            text(b);
            b.setFrame(false);
        }) << none << true;
        QTest::newRow("dark palette") << Setup([text](QLineEdit &b) {
            text(b);
            b.setPalette(darkPalette());
        }) << none << true;
        QTest::newRow("right to left") << Setup([](QLineEdit &b) {
            b.setLayoutDirection(Qt::RightToLeft);
            b.setText(QStringLiteral("\u05d7\u05d9\u05e4\u05d5\u05e9 abc"));
        }) << none << true;
        QTest::newRow("right-to-left text")
            << Setup([](QLineEdit &b) { b.setText(QStringLiteral("\u05d7\u05d9\u05e4\u05d5\u05e9")); }) << none
            << false;
        QTest::newRow("style sheet") << Setup([text](QLineEdit &b) {
            text(b);
            b.setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #3080c0; border-radius: 4px; }"));
        }) << none << true;
        QTest::newRow("gradient base") << Setup([text](QLineEdit &b) {
            text(b);
            QPalette p = b.palette();
            QLinearGradient g(0, 0, 400, 0);
            g.setColorAt(0, Qt::white);
            g.setColorAt(1, QColor(0xc0, 0xe0, 0xff));
            p.setBrush(QPalette::Base, g);
            b.setPalette(p);
        }) << none << false;
        // Changes the kept panel must not hide.
        QTest::newRow("typed on") << text << Setup([](QLineEdit &b) { b.insert(QStringLiteral(" and more")); })
                                  << true;
        QTest::newRow("cleared") << text << Setup([](QLineEdit &b) { b.clear(); }) << true;
        QTest::newRow("disabled later") << text << Setup([](QLineEdit &b) { b.setEnabled(false); }) << false;
        QTest::newRow("resized later") << text << Setup([](QLineEdit &b) { b.resize(300, 30); }) << true;
        QTest::newRow("palette later") << text << Setup([](QLineEdit &b) { b.setPalette(darkPalette()); })
                                       << true;
        QTest::newRow("font later") << text << Setup([](QLineEdit &b) {
            QFont f = b.font();
            f.setPointSize(f.pointSize() + 4);
            b.setFont(f);
        }) << true;
        QTest::newRow("frame off later") << text << Setup([](QLineEdit &b) { b.setFrame(false); }) << false;
        QTest::newRow("style sheet later") << text << Setup([](QLineEdit &b) {
            b.setStyleSheet(QStringLiteral("QLineEdit { background: #fff0d0; }"));
        }) << true;
    }

    void looksAsPlainBox()
    {
        QFETCH(Setup, setup);
        QFETCH(Setup, change);
        QFETCH(bool, focus);
        Pair pair;
        pair.apply(setup);
        QVERIFY(pair.show());
        // Without the focus, then as the row asks: the panel is kept in
        // both looks, and the second comes from an image made for it.
        QVERIFY(pair.same(false));
        QVERIFY(pair.same(focus));
        pair.apply(change);
        QVERIFY(pair.same(focus));
        QVERIFY(pair.same(false));
        QVERIFY(pair.same(focus, true));
    }

    // The text changes, the panel does not: the style draws it once.
    void typingDrawsThePanelOnce()
    {
        Pair pair;
        QVERIFY(pair.show());
        // Each box through the same changes, its window active throughout.
        const auto typeInto = [](QLineEdit &box) {
            QList<QImage> shown{Pair::shown(box, true)};
            for (const char *typed : {"a", "an", "ant", "an", ""}) {
                box.setText(QString::fromLatin1(typed));
                shown.append(Pair::shown(box, true));
            }
            QTest::keyClick(&box, Qt::Key_E);
            shown.append(Pair::shown(box, true));
            return shown;
        };
        Pair::shown(pair.ours, true);
        const int before = pair.ours.panelsDrawn();
        QVERIFY(before >= 1);
        const QList<QImage> ours = typeInto(pair.ours);
        QCOMPARE(pair.ours.panelsDrawn(), before);
        const QList<QImage> plain = typeInto(pair.plain);
        QCOMPARE(ours.size(), plain.size());
        for (qsizetype i = 0; i < ours.size(); ++i)
            QVERIFY2(ours.at(i) == plain.at(i), qPrintable(QStringLiteral("change %1").arg(i)));
    }

    // The focus going and coming back, as a click on a button beside the
    // box and a refill of the box take it and give it back: each look is
    // drawn by the style once and kept, and every time the box looks as
    // a plain one.
    void focusComingBackDrawsNoPanel()
    {
        Pair pair;
        pair.apply([](QLineEdit &b) { b.setText(QStringLiteral("Quarterly report")); });
        QVERIFY(pair.show());
        QVERIFY(pair.same(true));
        QVERIFY(pair.same(false));
        const int before = pair.ours.panelsDrawn();
        QVERIFY(before >= 2);
        for (const bool focus : {true, false, true, false, true})
            QVERIFY(pair.same(focus));
        QCOMPARE(pair.ours.panelsDrawn(), before);
        // A look the box no longer has is not drawn from an image.
        pair.apply([](QLineEdit &b) { b.resize(300, 30); });
        QVERIFY(pair.same(true));
        QVERIFY(pair.same(false));
        QVERIFY(pair.ours.panelsDrawn() > before);
    }

    // The panel is kept only where the colour under the box is known: the
    // window's, through plain widgets, or a parent's that fills its own;
    // not through a widget that may draw under the box. Kept or not, the
    // box looks as a plain one in the same place.
    void keptOnlyOverAKnownColour_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("kept");
        QTest::newRow("in a plain widget") << QStringLiteral("plain") << true;
        QTest::newRow("in a widget filled dark") << QStringLiteral("filled") << true;
        QTest::newRow("in a frame") << QStringLiteral("frame") << false;
    }

    void keptOnlyOverAKnownColour()
    {
        QFETCH(QString, between);
        QFETCH(bool, kept);
        const auto build = [&](QWidget &window, QLineEdit *box) {
            window.resize(420, 60);
            QWidget *inner = between == QLatin1String("frame") ? new QFrame(&window) : new QWidget(&window);
            if (auto *frame = qobject_cast<QFrame *>(inner))
                frame->setFrameShape(QFrame::Box);
            if (between == QLatin1String("filled")) {
                inner->setPalette(darkPalette());
                inner->setAutoFillBackground(true);
            }
            inner->setGeometry(0, 0, 420, 60);
            box->setParent(inner);
            box->setGeometry(10, 12, 400, 24);
            box->setText(QStringLiteral("Shelf 3"));
        };
        QWidget plainWindow, ourWindow;
        auto *plain = new QLineEdit;
        auto *ours = new KeptPanelLineEdit;
        build(plainWindow, plain);
        build(ourWindow, ours);
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(5, 5));
        plainWindow.move(100, 100);
        ourWindow.move(100, 300);
        plainWindow.show();
        ourWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plainWindow) && QTest::qWaitForWindowExposed(&ourWindow));
        for (const bool focus : {true, false}) {
            Pair::shown(*ours, focus);
            const int before = ours->panelsDrawn();
            const QImage a = Pair::shown(*ours, focus);
            QCOMPARE(ours->panelsDrawn() == before, kept);
            QVERIFY(a == Pair::shown(*plain, focus));
        }
    }

    // A new application style is followed, and one that cannot be made
    // again leaves the box a plain line edit of that style.
    void followsTheApplicationStyle_data()
    {
        QTest::addColumn<QString>("style");  // empty: one no factory makes
        QTest::newRow("Windows") << QStringLiteral("Windows");
        QTest::newRow("unnamed") << QString();
    }

    void followsTheApplicationStyle()
    {
        QFETCH(QString, style);
        Pair pair;
        pair.apply([](QLineEdit &b) { b.setText(QStringLiteral("Shelf 3")); });
        QVERIFY(pair.show());
        QVERIFY(pair.same(true));
        QStyle *next = style.isEmpty() ? new UnnamedStyle : QStyleFactory::create(style);
        QApplication::setStyle(next);
        if (style.isEmpty()) {
            QCOMPARE(pair.ours.style(), next);
            QCOMPARE(pair.ours.panelsDrawn(), -1);
        } else {
            const auto *own = qobject_cast<const QProxyStyle *>(pair.ours.style());
            QVERIFY(own);
            QCOMPARE(own->baseStyle()->name(), next->name());
            QVERIFY(own->baseStyle() != next);
        }
        QVERIFY(pair.same(true));
        QVERIFY(pair.same(false));
    }
};

QTEST_MAIN(TestKeptPanelLineEdit)
#include "tst_keptpanellineedit.moc"
