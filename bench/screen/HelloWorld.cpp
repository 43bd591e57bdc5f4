// A Qt Widgets hello-world of the search window's size: what starting a Qt
// program and drawing its first window costs on this machine.
#include <QApplication>
#include <QLabel>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s width height\n", argv[0]);
        return 2;
    }
    QLabel hello(QStringLiteral("Hello, world!"));
    hello.setWindowTitle(QStringLiteral("Hello"));
    hello.resize(QString::fromLatin1(argv[1]).toInt(), QString::fromLatin1(argv[2]).toInt());
    hello.show();
    return app.exec();
}
