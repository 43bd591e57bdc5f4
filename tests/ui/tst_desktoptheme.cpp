// The windows under a desktop's own settings: qt6ct as the platform theme,
// with a font of its own for every program (BREVLO_THEME_FONT, "DejaVu
// Sans,14"), optionally a dark colour scheme (BREVLO_THEME_SCHEME) and the
// design font's stand-in replaced by a wider one (BREVLO_THEME_STANDIN), as
// on a machine without Liberation Sans. Every caption of the main window,
// the edit window and the about box must stand whole where it was designed,
// and the two blues must read on the scheme's backgrounds.
#include "app/AppGlobals.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/ReadableColour.h"
#include "platform/Twips.h"
#include "store/RecordStore.h"
#include "ui/edit/EditForm.h"
#include "ui/help/AboutBox.h"
#include "ui/main/MainForm.h"
#include "ui/main/MainFormResize.h"

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
QString g_themeFamily;
int g_themePoints = 0;
bool g_dark = false;
QString g_standIn;  // empty: the program's own stand-in

// The width and height that the caption's text takes in the control's
// font, and the room the control's kind leaves for it.
QSize textOf(const QWidget *w, const QString &text)
{
    return QFontMetrics(w->font()).size(Qt::TextShowMnemonic, text);
}

QSize roomFor(const QWidget *w)
{
    const QStyle *style = w->style();
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->contentsRect().size();
    if (qobject_cast<const QRadioButton *>(w)) {
        const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w)
            + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
        return QSize(w->width() - indicator, w->height());
    }
    if (qobject_cast<const QPushButton *>(w)) {
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        return QSize(w->width() - margin, w->height() - 2);
    }
    if (qobject_cast<const QGroupBox *>(w)) {
        // The title starts a little way in from the frame's left edge.
        const int inset = QFontMetrics(w->font()).averageCharWidth();
        return QSize(w->width() - inset, w->height());
    }
    return w->size();
}

QString captionOf(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (const auto *group = qobject_cast<const QGroupBox *>(w))
        return group->title();
    return QString();
}

struct Control
{
    const char *name;
    QWidget *widget;
    double left, top, width, height;  // as designed, in twips
    bool sizesToText;  // a label that sizes itself to its caption
};
}

class TestDesktopTheme : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    static void checkControls(const QList<Control> &controls, double points, const QString &family)
    {
        for (const Control &c : controls) {
            const QString what = QString::fromLatin1(c.name);
            QWidget *w = c.widget;
            // The design's font, not the desktop's.
            QVERIFY2(qAbs(w->font().pointSizeF() - points) < 0.01 || points == 0,
                     qPrintable(what + QStringLiteral(": ") + w->font().toString()));
            QVERIFY2(QFontInfo(w->font()).family() == family,
                     qPrintable(what + QStringLiteral(" is in ") + QFontInfo(w->font()).family()));
            // Left and top as designed; the size as designed, or larger
            // just where a wider stand-in font needs it.
            const QRect designed = Twips::toPixelRect(c.left, c.top, c.width, c.height);
            QCOMPARE(w->pos(), designed.topLeft());
            if (g_standIn.isEmpty() && !c.sizesToText)
                QCOMPARE(w->size(), designed.size());
            // The caption whole.
            const QSize text = textOf(w, captionOf(w));
            const QSize room = roomFor(w);
            QVERIFY2(text.width() <= room.width() && text.height() <= room.height(),
                     qPrintable(QStringLiteral("%1 \"%2\" needs %3 x %4, has %5 x %6")
                                    .arg(what, captionOf(w))
                                    .arg(text.width())
                                    .arg(text.height())
                                    .arg(room.width())
                                    .arg(room.height())));
            // Inside its window.
            const QRect inWindow(w->mapTo(w->window(), QPoint(0, 0)), w->size());
            QVERIFY2(w->window()->rect().contains(inWindow),
                     qPrintable(what + QStringLiteral(" leaves its window")));
        }
    }

    static QString standIn() { return g_standIn.isEmpty() ? QStringLiteral("Liberation Sans") : g_standIn; }

    // The blue of `role` on the colour of `background`: pure blue where it
    // reads, else a blue of the same hue that reaches 4.5 : 1.
    static void checkBlue(const QWidget *w, QPalette::ColorRole role, QPalette::ColorRole background)
    {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor text = w->palette().color(group, role);
            const QColor behind = w->palette().color(group, background);
            const double ratio = ReadableColour::contrastRatio(text, behind);
            QVERIFY2(ratio >= 4.5,
                     qPrintable(QStringLiteral("%1 on %2: %3").arg(text.name(), behind.name()).arg(ratio)));
            QCOMPARE(text.hsvHue(), 240);
            if (g_dark)
                QVERIFY(text != QColor(0, 0, 255));
            else
                QCOMPARE(text, QColor(0, 0, 255));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Folders::setProgramFolderPathForTesting(m_folder.path());
        Twips::setPerPixelForTesting(15);
        InitApplication();
        VersionText = BuildVersionText();
        // The theme has set its font (and scheme) for the whole program;
        // without that this test shows nothing.
        QTest::qWait(50);
        QCOMPARE(QApplication::font().family(), g_themeFamily);
        QCOMPARE(QApplication::font().pointSize(), g_themePoints);
        if (g_dark)
            QVERIFY(QApplication::palette().color(QPalette::Base).lightness() < 100);
    }

    void mainWindow()
    {
        RecordStore store;
        MainForm f(store);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTest::qWait(20);
        // Where the resize rules put them for the window's client area.
        const MainFormResize::Layout l = MainFormResize::layoutForClient(
            Twips::fromPixels(f.centralWidget()->width()), Twips::fromPixels(f.centralWidget()->height()));
        checkControls({{"Frame1", f.Frame1, 120, 240, l.Frame1Width, 615, false},
                       {"Option1", f.Option1, 120, 240, 855, 255, false},
                       {"Option2", f.Option2, l.Option2Left, 240, 735, 255, false},
                       {"Option3", f.Option3, l.Option3Left, 240, 735, 255, false},
                       {"Label1", f.Label1, 120, 960, 735, 195, true}},
                      8.25, standIn());
        // The menus, too, in the design's font.
        QCOMPARE(QFontInfo(f.menuBar()->font()).family(), standIn());
        QCOMPARE(QFontInfo(f.mnuFiles->font()).family(), standIn());
        QCOMPARE(QFontInfo(f.Text1->font()).family(), standIn());
        QCOMPARE(QFontInfo(f.List1->font()).family(), standIn());

        f.Text1->setText(QStringLiteral("nothing like it"));
        QVERIFY(f.lblNomatchesFound->isVisible());
        QVERIFY(f.lblNomatchesFound->font().bold());
        checkBlue(f.lblNomatchesFound, QPalette::Text, QPalette::Base);
        // The whole notice shows.
        QVERIFY(QFontMetrics(f.lblNomatchesFound->font()).horizontalAdvance(f.lblNomatchesFound->text())
                <= f.lblNomatchesFound->width());
    }

    void editWindow()
    {
        RecordStore store;
        QWidget main;
        QPointer<EditForm> f = new EditForm(store, &main);
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QTest::qWait(20);
        // Where the resize rules put them for the window's client area.
        const EditLayout::Controls &l = f->layout();
        const auto at = [](const char *name, QWidget *w, const EditLayout::Rect &r) {
            return Control{name, w, r.left, r.top, r.width, r.height, false};
        };
        checkControls({at("Frame1", f->Frame1, l.Frame1), at("Option1", f->Option1, l.Option1),
                       at("Option2", f->Option2, l.Option2), at("Option3", f->Option3, l.Option3),
                       at("Label1", f->Label1, l.Label1), at("Label2", f->Label2, l.Label2),
                       at("Command1", f->Command1, l.Command1), at("Command3", f->Command3, l.Command3),
                       at("Command2", f->Command2, l.Command2)},
                      8.25, standIn());
        // Each caption of the action button fits as well.
        for (QRadioButton *mode : {f->Option2, f->Option3, f->Option1}) {
            mode->click();
            checkControls({at("Command1", f->Command1, l.Command1)}, 8.25, standIn());
        }
        QCOMPARE(QFontInfo(f->Text1->font()).family(), standIn());
        f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aboutBox()
    {
        AboutBox &box = AboutBox::showBox();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::qWait(20);
        checkControls({{"Label5", box.Label5, 240, 600, 6615, 375, false},
                       {"Label2", box.Label2, 240, 1320, 6495, 375, false},
                       {"Label3", box.Label3, 120, 1680, 6735, 375, false},
                       {"Label4", box.Label4, 1920, 2040, 3015, 300, true}},
                      12, standIn());
        checkControls({{"Command1", box.Command1, 2400, 2520, 2055, 495, false}}, 9.75, standIn());
        // The title in the stand-in for Arial.
        checkControls({{"Label1", box.Label1, 240, 120, 6495, 495, false}}, 18,
                      g_standIn.isEmpty() ? QStringLiteral("Liberation Sans") : g_standIn);
        checkBlue(box.Label4, QPalette::WindowText, QPalette::Window);
        box.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

int main(int argc, char **argv)
{
    // qt6ct reads its settings from the test's own folder, once, when the
    // program starts.
    QTemporaryDir config;
    const QStringList font =
        qEnvironmentVariable("BREVLO_THEME_FONT", QStringLiteral("DejaVu Sans,14")).split(u',');
    g_themeFamily = font.value(0);
    g_themePoints = font.value(1).toInt();
    const QString scheme = qEnvironmentVariable("BREVLO_THEME_SCHEME");
    g_dark = !scheme.isEmpty();
    g_standIn = qEnvironmentVariable("BREVLO_THEME_STANDIN");
    QDir().mkpath(config.path() + QStringLiteral("/qt6ct"));
    QFile conf(config.path() + QStringLiteral("/qt6ct/qt6ct.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        qFatal("cannot write the qt6ct settings");
    const QString fontText =
        QStringLiteral("%1,%2,-1,5,400,0,0,0,0,0,0,0,0,0,0,1").arg(g_themeFamily).arg(g_themePoints);
    conf.write(QStringLiteral("[Appearance]\nstyle=Fusion\ncustom_palette=%1\ncolor_scheme_path=%2\n"
                              "standard_dialogs=default\n\n[Fonts]\ngeneral=\"%3\"\nfixed=\"%3\"\n")
                   .arg(g_dark ? QStringLiteral("true") : QStringLiteral("false"), scheme, fontText)
                   .toUtf8());
    conf.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");

    QApplication app(argc, argv);
    if (!g_standIn.isEmpty()) {
        // A machine without the usual stand-in: the design's families
        // come out in a wider font.
        Fonts::useDesignedFonts();
        for (const QString &family : {QStringLiteral("MS Sans Serif"), QStringLiteral("Arial")}) {
            QFont::removeSubstitutions(family);
            QFont::insertSubstitution(family, g_standIn);
        }
    }
    TestDesktopTheme test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktoptheme.moc"
