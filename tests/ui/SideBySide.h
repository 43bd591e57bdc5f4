#pragma once

// A plain Qt widget and one of the program's that is to look exactly like
// it, each alone in a window of its own at the same place in it, set up
// alike, so that their pixels can be compared as their windows show them.

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <functional>

template <class Plain, class Ours> struct SideBySide
{
    using Setup = std::function<void(Plain &)>;

    // Each widget made from args and its window, windowSize large.
    template <class... Args>
    explicit SideBySide(QSize windowSize, const Args &...args)
        : plain(args..., &plainWindow)
        , ours(args..., &ourWindow)
    {
        for (QWidget *w : {&plainWindow, &ourWindow})
            w->resize(windowSize);
    }

    void apply(const Setup &setup)
    {
        for (Plain *w : {&plain, static_cast<Plain *>(&ours)})
            setup(*w);
    }

    // Both windows shown, ours at ourPlace, the mouse far from both.
    bool show(QPoint ourPlace = QPoint(100, 300))
    {
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(5, 5));
        plainWindow.move(100, 100);
        ourWindow.move(ourPlace);
        plainWindow.show();
        ourWindow.show();
        return QTest::qWaitForWindowExposed(&plainWindow) && QTest::qWaitForWindowExposed(&ourWindow);
    }

    // What the widget's window shows of it now.
    static QImage onScreen(const QWidget &widget)
    {
        const QWidget *window = widget.window();
        const QRect place(widget.mapTo(window, QPoint(0, 0)), widget.size());
        return window->screen()
            ->grabWindow(window->winId(), place.x(), place.y(), place.width(), place.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The same once the widget has been drawn again.
    static QImage drawnAgain(QWidget &widget)
    {
        widget.update();
        QTest::qWait(5);
        return onScreen(widget);
    }

    // Whether a and b hold the same pixels; where not, the first
    // difference is told.
    static bool samePixels(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size()) {
            qWarning() << "sizes differ" << a.size() << b.size();
            return false;
        }
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    qWarning() << "first difference at" << x << y << Qt::hex << a.pixel(x, y) << b.pixel(x, y);
                    return false;
                }
            }
        }
        return true;
    }

    static void activate(QWidget &widget)
    {
        QWidget *window = widget.window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }

    QWidget plainWindow;
    QWidget ourWindow;
    Plain plain;
    Ours ours;
};
