// The action button, which draws its release with the click's work, looks
// exactly as a plain QPushButton set up the same: side by side, each alone
// in a window of its own, both drawn by their windows and compared pixel
// by pixel, in every look it takes in a click and after later changes.
#include "ui/edit/ActionButton.h"

#include "SideBySide.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {
// The styles given to buttons, kept until the test that gave them is over.
std::vector<std::unique_ptr<QStyle>> &givenStyles()
{
    static std::vector<std::unique_ptr<QStyle>> styles;
    return styles;
}

using Setup = std::function<void(QPushButton &)>;

struct Pair : SideBySide<QPushButton, ActionButton>
{
    Pair()
        : SideBySide(QSize(200, 60), QStringLiteral("&Add"))
    {
        for (QWidget *w : {&plainWindow, &ourWindow}) {
            auto *box = new QLineEdit(w);  // somewhere for the focus to go
            box->setGeometry(110, 15, 80, 24);
        }
        apply([](QPushButton &b) {
            b.setGeometry(10, 12, 73, 33);
            b.setAutoDefault(true);
            b.setDefault(true);
        });
    }

    // What the window shows of the button, its window active, the focus
    // on it or in the box beside it, the button down or up.
    static QImage shown(QPushButton &button, bool focus, bool down)
    {
        activate(button);
        if (focus)
            button.setFocus(Qt::OtherFocusReason);
        else
            button.window()->findChild<QLineEdit *>()->setFocus(Qt::OtherFocusReason);
        button.setDown(down);
        return drawnAgain(button);
    }

    bool same(bool focus, bool down)
    {
        const QImage a = shown(plain, focus, down);
        const QImage b = shown(ours, focus, down);
        if (samePixels(a, b))
            return true;
        qWarning() << "differs with focus" << focus << "down" << down;
        return false;
    }
};

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Highlight, QColor(0x30, 0x80, 0xd0));
    return dark;
}
}

class TestActionButton : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { givenStyles().clear(); }

    void looksAsPlainButton_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Setup>("change");  // applied once the looks are kept
        const Setup none = [](QPushButton &) {};
        QTest::newRow("as in the window") << none << none;
        QTest::newRow("not the default") << Setup([](QPushButton &b) { b.setDefault(false); }) << none;
        QTest::newRow("disabled") << Setup([](QPushButton &b) { b.setEnabled(false); }) << none;
        QTest::newRow("bold") << Setup([](QPushButton &b) {
            QFont f = b.font();
            f.setBold(true);
            b.setFont(f);
        }) << none;
        QTest::newRow("dark palette") << Setup([](QPushButton &b) { b.window()->setPalette(darkPalette()); })
                                      << none;
        QTest::newRow("right to left") << Setup([](QPushButton &b) { b.setLayoutDirection(Qt::RightToLeft); })
                                       << none;
        QTest::newRow("style sheet") << Setup([](QPushButton &b) {
            b.setStyleSheet(QStringLiteral("QPushButton { border: 2px solid #3080c0; border-radius: 4px; }"));
        }) << none;
        // Changes after the button was first drawn.
        QTest::newRow("caption later") << none
                                       << Setup([](QPushButton &b) { b.setText(QStringLiteral("&Replace")); });
        QTest::newRow("resized later") << none << Setup([](QPushButton &b) { b.resize(90, 30); });
        QTest::newRow("disabled later") << none << Setup([](QPushButton &b) { b.setEnabled(false); });
        QTest::newRow("palette later") << none
                                       << Setup([](QPushButton &b) { b.window()->setPalette(darkPalette()); });
        QTest::newRow("font later") << none << Setup([](QPushButton &b) {
            QFont f = b.font();
            f.setPointSize(f.pointSize() + 3);
            b.setFont(f);
        });
        QTest::newRow("default later") << none << Setup([](QPushButton &b) { b.setDefault(false); });
        QTest::newRow("style later") << none << Setup([](QPushButton &b) {
            // A widget does not own the style it is given.
            givenStyles().push_back(std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Windows"))));
            b.setStyle(givenStyles().back().get());
        });
    }

    void looksAsPlainButton()
    {
        QFETCH(Setup, setup);
        QFETCH(Setup, change);
        Pair pair;
        pair.apply(setup);
        QVERIFY(pair.show());
        // Every look of a click, twice.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(pair.same(false, false));
            QVERIFY(pair.same(true, true));
            QVERIFY(pair.same(true, false));
            QVERIFY(pair.same(false, false));
        }
        pair.apply(change);
        QVERIFY(pair.same(false, false));
        QVERIFY(pair.same(true, true));
        QVERIFY(pair.same(false, false));
    }
};

QTEST_MAIN(TestActionButton)
#include "tst_actionbutton.moc"
