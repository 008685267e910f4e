/*
 * Runs one command row at a time. The constructor builds the list with its two script columns
 * hidden, and a double click on the list's viewport reaches ListView1DblClick through the event
 * filter. ListView1DblClick evaluates ONCLICK, plans the bytes with buttonaction.h and sends them
 * on the serial port. It then waits for the answer, logs it and passes it to RunReplyScript, which
 * evaluates ONREPLY. The two methods share ReplyScript, and RunReplyScript reads the script from
 * that member, not from the row.
 */
#include "tools/iocfg/tform2.h"

#include "tools/iocfg/buttonaction.h"
#include "link/datachannel.h"
#include "link/devicehost.h"
#include "link/devicelink.h"
#include "common/dialogs.h"
#include "common/hextext.h"
#include "catalogue/json/jsonvalue.h"
#include "catalogue/scriptengine.h"
#include "catalogue/sharedstate.h"
#include "common/widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm2::TForm2(TSharedState &state, TDataChannel &channel, TDeviceLink &link, IDeviceHost &host, QWidget *parent)
    : QWidget(parent, Qt::Window), state_(state), channel_(channel), link_(link), host_(host)
{
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("命令执行窗口"));
    resize(485, 385);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top, 1);

    ListView1 = Make<QTreeWidget>(this, "ListView1");
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("命令名称"), QStringLiteral("OnClick"), QStringLiteral("OnReply")});
    ListView1->setColumnWidth(kCaption, 150);
    // The two scripts are kept in columns of width 0.
    ListView1->setColumnHidden(kOnClick, true);
    ListView1->setColumnHidden(kOnReply, true);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter goes on the viewport because the list's mouse events arrive at its viewport, not
    // at the tree widget itself.
    ListView1->viewport()->installEventFilter(this);
    top->addWidget(ListView1, 1);

    Memo1 = Make<QPlainTextEdit>(this, "Memo1");
    Memo1->setFixedWidth(284);
    QFont bold = Memo1->font();
    bold.setBold(true);
    Memo1->setFont(bold);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    Memo1->setPalette(palette);
    top->addWidget(Memo1);

    auto *buttons = new QHBoxLayout;
    Button1 = Make<QPushButton>(this, "Button1", QStringLiteral("确定"));
    Button2 = Make<QPushButton>(this, "Button2", QStringLiteral("取消"));
    // Button2 stays hidden and has no signal connected.
    Button2->hide();
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    // FormCreate does nothing, so calling it last only keeps the order of construction.
    FormCreate();
}

void TForm2::FormCreate()
{
}

QString TForm2::NotJsonLine()
{
    return QStringLiteral("[ONCLICK结果不是JSON，命令未发送]");
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    // A double click anywhere in the list runs the selected row.
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        Guarded([this] { ListView1DblClick(); })();
        // Returning true consumes the double click, so the tree view does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QTreeWidgetItem *TForm2::AddButtonRow(const QString &bname, const QString &onClick, const QString &onReply)
{
    auto *row = new QTreeWidgetItem;
    row->setText(kCaption, bname);
    row->setText(kOnClick, onClick);
    row->setText(kOnReply, onReply);
    ListView1->addTopLevelItem(row);
    return row;
}

void TForm2::Button1Click()
{
    hide();
}

void TForm2::ListView1DblClick()
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem *row = selected.first();
    const QString caption = row->text(kCaption);
    const QString onClick = row->text(kOnClick);
    const QString replyScript = row->text(kOnReply);

    // The member is set before the ONCLICK script runs, because RunReplyScript reads the answer
    // script from here.
    ReplyScript = replyScript;
    AddLine(Memo1, QStringLiteral("[") + caption + QStringLiteral("]"));
    // Without an engine the run ends here, after the caption line and before anything is sent.
    if (!state_.ScriptEngine)
        throw TScriptError(QStringLiteral("script engine not available"));
    const QString result = state_.ScriptEngine->Eval(onClick);

    TScriptButtonAction action;
    try {
        // Only a failed parse is caught; exceptions thrown by Eval or by the send still leave this
        // method.
        action = ReadButtonAction(result);
    } catch (const TJsonParseError &) {
        AddLine(Memo1, NotJsonLine());
        return;
    }
    const TButtonSend send = PlanButtonSend(action, result);
    QByteArray bytes;
    if (send.Kind == TButtonSendKind::Packet) {
        // A Packet is framed by the link and logs nothing here. The other kinds log their plan
        // line first, and Raw has no line.
        bytes = link_.BuildFrame(send.Word, send.Bytes);
    } else {
        bytes = send.Bytes;
        if (!send.LogLine.isEmpty())
            host_.LogLine(send.LogLine);
    }
    // Straight to the serial port: the TCP link is not used for sending.
    channel_.Serial.Send(bytes);
    // The answer is awaited on the data channel, the TCP link while it is up.
    const QByteArray answer = link_.WaitReply(kAnswerTimeoutMs);
    // The answer is logged before the reply script runs, so it appears even when that script
    // throws.
    host_.LogLine(QStringLiteral("上行：") + HexDump(answer));
    // A run started during the wait has set its own script; this answer
    // belongs to this row.
    ReplyScript = replyScript;
    RunReplyScript(answer);
}

void TForm2::RunReplyScript(const QByteArray &answer)
{
    if (!state_.ScriptEngine)
        throw TScriptError(QStringLiteral("script engine not available"));
    // hexinput is assigned before ReplyScript is evaluated, so the script sees this answer, given
    // as hex text.
    state_.ScriptEngine->Eval(ScriptAssign(QStringLiteral("hexinput"), StrToHex(answer), true));
    AddLine(Memo1, state_.ScriptEngine->Eval(ReplyScript));
}
