// The fair peer: the search window as a developer would write it with
// stock Qt in a few lines. A box, and a list view over a string model that
// is refilled on every change of the text with the records' "handle: data"
// lines that contain the text, letters compared without regard to case.
// Its list has rows of one height (a view option any such program sets
// over thousands of rows), and it reads the same record file as Brevlo.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {
// The record file: the count on the first line, then each record's handle
// and data on a line of their own, lines ended by CR LF, in UTF-8.
QStringList resultLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    const auto text = [](QByteArray line) {
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    };
    const int count = lines.isEmpty() ? 0 : text(lines[0]).trimmed().toInt();
    QStringList out;
    out.reserve(count);
    for (int n = 1; n <= count && 2 * n < lines.size(); ++n)
        out << text(lines[2 * n - 1]) + QStringLiteral(": ") + text(lines[2 * n]);
    return out;
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s list.dat width height\n", argv[0]);
        return 2;
    }
    const QStringList all = resultLines(QFile::decodeName(argv[1]));
    if (all.isEmpty()) {
        std::fprintf(stderr, "%s: no records in %s\n", argv[0], argv[1]);
        return 1;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Fair peer"));
    auto *box = new QLineEdit;
    auto *model = new QStringListModel(&window);
    auto *list = new QListView;
    list->setUniformItemSizes(true);
    list->setModel(model);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(list);
    QObject::connect(box, &QLineEdit::textChanged, model, [&all, model](const QString &text) {
        QStringList found;
        if (!text.isEmpty()) {
            for (const QString &line : all) {
                if (line.contains(text, Qt::CaseInsensitive))
                    found << line;
            }
        }
        model->setStringList(found);
    });
    window.resize(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt());
    window.show();
    return app.exec();
}
