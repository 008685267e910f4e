#pragma once
// The configuration program's main window as the tests see it: its controls
// and helpers, which the window keeps private, named as the window names them.
// TForm1 makes this struct its friend; take one with Parts(window) where it is
// used (it names the parts the window has at that moment).
#include "catalogue/tform1.h"

#include <memory>

struct TForm1Parts
{
    explicit TForm1Parts(TForm1 &f)
        : PageControl1(f.PageControl1), Splitter1(f.Splitter1), panel3(f.panel3), Memo1(f.Memo1),
          MaskEdit3(f.MaskEdit3), StatusBar1(f.StatusBar1), MainMenu1(f.MainMenu1), N1(f.N1), N6(f.N6), N3(f.N3),
          N2(f.N2), N5(f.N5), ba1(f.ba1), N4(f.N4), N7(f.N7), Timer1(f.Timer1), Timer2(f.Timer2),
          Timer3(f.Timer3), Page1(f.Page1), Page2(f.Page2), Page3(f.Page3), Page4(f.Page4), Page5(f.Page5),
          Link(f.link_.get()), Commands(f.commands_.get()), LinkPanel1(f.LinkPanel1), TimedQuery(f.timedQuery_),
          ParamLists(f.paramLists_), ParamFile(f.paramFile_), Editors(f.editors_), ParamIO(f.paramIO_),
          Memo1CharLimit(f.Memo1CharLimit)
    {
    }

    QTabWidget *PageControl1;
    QSplitter *Splitter1;
    QWidget *panel3;
    QPlainTextEdit *Memo1;
    QLineEdit *MaskEdit3;
    TStatusPanels *StatusBar1;
    QMenuBar *MainMenu1;
    QAction *N1;
    QAction *N6;
    QAction *N3;
    QMenu *N2;
    QAction *N5;
    QAction *ba1;
    QAction *N4;
    QAction *N7;
    QTimer *Timer1;
    QTimer *Timer2;
    QTimer *Timer3;
    TParamPage *Page1;
    TTransparentPage *Page2;
    TControlPage *Page3;
    TModemPage *Page4;
    TExParamPage *Page5;
    TDeviceLink *Link;
    TCommandSet *Commands;
    TLinkPanel *LinkPanel1;
    TTimedQueryPanel *TimedQuery;
    TParamLists *ParamLists;
    TParamFile *ParamFile;
    TValueEditors *Editors;
    TParamIO *ParamIO;
    qsizetype &Memo1CharLimit;
};

inline TForm1Parts Parts(TForm1 &form)
{
    return TForm1Parts(form);
}
inline TForm1Parts Parts(TForm1 *form)
{
    return TForm1Parts(*form);
}
inline TForm1Parts Parts(const std::unique_ptr<TForm1> &form)
{
    return TForm1Parts(*form);
}
