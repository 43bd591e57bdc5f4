#pragma once

#include "ui/help/LinkLabel.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The about box: the program's name and version, two credit lines and the
// link to the home page. Modeless; creating it runs its load handler, Ok
// unloads it. Only Ok takes the focus: Enter and the space bar press it,
// Esc does nothing.
class AboutBox : public QWidget
{
    Q_OBJECT

public:
    ~AboutBox() override;

    // The box while it is loaded, else nullptr.
    static AboutBox *loaded();
    // Shows the box, loading it first when there is none; a box that is
    // open already comes to the front where it stands.
    static AboutBox &showBox();

    QLabel *Label1 = nullptr;  // the program's name
    QLabel *Label5 = nullptr;  // "Version ..."
    QLabel *Label2 = nullptr;  // first credit line
    QLabel *Label3 = nullptr;  // second credit line
    LinkLabel *Label4 = nullptr;  // the link to the home page
    QPushButton *Command1 = nullptr;  // "&Ok"

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    AboutBox();
    void createControls();
    void Form_Load();
    void Command1_Click();
    void Label4_Click();
};
