#pragma once

#include <QString>

class QWidget;

// Modal message boxes. The program asks through this interface so that
// tests can answer the questions without a modal loop.
class Dialogs
{
public:
    enum class Icon { None, Exclamation, Stop };
    enum class Buttons { Ok, YesNo };  // Yes/No has Yes as the default
    enum class Answer { Ok, Yes, No };

    virtual ~Dialogs() = default;
    virtual Answer message(QWidget *parent, const QString &text, const QString &title, Icon icon = Icon::None,
                           Buttons buttons = Buttons::Ok) = 0;
};

// The real message boxes, QMessageBox. While a window of the program is
// kept above all others, a message is kept above too, so that it is never
// hidden behind it.
class QtDialogs : public Dialogs
{
public:
    Answer message(QWidget *parent, const QString &text, const QString &title, Icon icon,
                   Buttons buttons) override;
};
