// The floor of a key: a Qt window that on every key draws its whole area
// again from an image made ready before, two images in turns so that the
// pixels really change. What a key costs at least in a Qt program of this
// size: the key's way from the X server to the program, one pass of
// drawing without any work behind it, and the pixels' way back.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {
class Floor : public QWidget
{
public:
    explicit Floor(QSize size)
    {
        setWindowTitle(QStringLiteral("Floor"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        resize(size);
        for (int i = 0; i < 2; ++i) {
            m_images[i] = QImage(size, QImage::Format_RGB32);
            QPainter p(&m_images[i]);
            p.fillRect(m_images[i].rect(), i ? QColor(0xf4, 0xf4, 0xf4) : Qt::white);
            for (int y = 24; y < size.height(); y += 19)
                p.drawText(8, y, QStringLiteral("ready line %1 of the floor's image").arg(y / 19 + i));
        }
    }

protected:
    void keyPressEvent(QKeyEvent *) override
    {
        m_which = 1 - m_which;
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_images[m_which]);
    }

private:
    QImage m_images[2];
    int m_which = 0;
};
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s width height\n", argv[0]);
        return 2;
    }
    Floor floor(QSize(QString::fromLatin1(argv[1]).toInt(), QString::fromLatin1(argv[2]).toInt()));
    floor.show();
    return app.exec();
}
