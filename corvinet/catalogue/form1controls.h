#pragma once
// The controls, components and helpers of the configuration program's main
// window, in one place. TForm1 holds them as a private base, so its code names
// them directly and nobody else sees them.
#include <QtGlobal>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTimer;
class QWidget;
class TAccessLevels;
class TCommandSet;
class TControlPage;
class TDeviceLink;
class TExParamPage;
class TLinkPanel;
class TModemPage;
class TParamFile;
class TParamIO;
class TParamLists;
class TParamPage;
class TStatusPanels;
class TTimedQueryPanel;
class TTransparentPage;
class TValueEditors;

// Who owns what: every widget and every QObject helper has a Qt parent (the
// window or one of its widgets) and nothing else owns it; the pointers below
// only name them. std::unique_ptr holds the device layer, which has no Qt
// parent (no QObjects); ~TForm1 ends it after the children, before the
// window's own members.
struct TForm1Controls
{
    // The device layer: frames and reply waits, and the command set.
    std::unique_ptr<TDeviceLink> Link;
    std::unique_ptr<TCommandSet> Commands;

    // Controls of the window itself.
    QTabWidget *PageControl1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *panel3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLineEdit *MaskEdit3 = nullptr;
    TStatusPanels *StatusBar1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *N1 = nullptr;  // "恢复出厂默认设置"
    QAction *N6 = nullptr;  // "复位设备"
    QAction *N3 = nullptr;  // "自动获取参数", hidden
    QMenu *N2 = nullptr;    // "文件操作"
    QAction *N5 = nullptr;  // "调入参数文件"
    QAction *ba1 = nullptr; // "保存参数文件", hidden
    QAction *N4 = nullptr;  // "批量写参数"
    QAction *N7 = nullptr;  // "其他操作", hidden
    QTimer *Timer1 = nullptr; // input poll, 100 ms
    QTimer *Timer2 = nullptr; // in-place editor placement, 10 ms
    QTimer *Timer3 = nullptr; // one-shot reload of the last definition file, 100 ms
    // The input poll once more as soon as the waiting window messages have
    // run, after a tick that left bytes on the channel (single shot, 0 ms).
    QTimer *Timer1Again = nullptr;

    // The pages, each a class of its own.
    TParamPage *Page1 = nullptr;
    TTransparentPage *Page2 = nullptr;
    TControlPage *Page3 = nullptr;
    TModemPage *Page4 = nullptr;
    TExParamPage *Page5 = nullptr;

    // The serial settings and TCP group placed on the first page.
    TLinkPanel *LinkPanel1 = nullptr;
    // The timed-query panel inside Page1->Panel12 (hidden).
    TTimedQueryPanel *TimedQuery = nullptr;
    // The parameter catalogue: the two parameter lists, the definition-file
    // commands and the in-place value editors.
    TParamLists *ParamLists = nullptr;
    TParamFile *ParamFile = nullptr;
    TValueEditors *Editors = nullptr;
    // Reading all parameters and writing them back (the read and write
    // buttons of both pages, "自动获取参数" and "批量写参数").
    TParamIO *ParamIO = nullptr;
    // The hidden password box that raises the access level.
    TAccessLevels *AccessLevels = nullptr;

    // The newest characters Memo1 keeps: TLogMemo::kMaxChars unless set
    // otherwise (TForm1 sets it first thing).
    qsizetype Memo1CharLimit = 0;
};
