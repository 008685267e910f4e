#pragma once
// The state that every part of the configuration program shares. It is owned
// by the main window, lives from start-up to the end of the program, and is
// passed by reference to the modules that read or write it. The fields the
// device layer uses are those of its link state (link/linkstate.h).
#include "catalogue/filestamp.h"
#include "link/linkstate.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class ScriptEngine;
class TJsonValue;
class TLineGet;

struct TSharedState : TLinkState
{
    bool AdvancedUnlocked = false; // a password was accepted
    std::unique_ptr<::ScriptEngine> ScriptEngine;
    std::unique_ptr<TLineGet> LineGet; // receive buffer of the transparent test
    int64_t TxByteCount = 0;
    int64_t RxByteCount = 0;
    std::shared_ptr<TJsonValue> ParamRoot;
    std::shared_ptr<TJsonValue> ExParamRoot;
    TJsonValue *ParamsObj = nullptr; // "Params" of ParamRoot; lives as long as ParamRoot
    int ParamFileLineCount = 0;
    // The main definition file as last loaded or written by the program.
    TFileStamp ParamFileStamp;
    // The main definition file as last loaded (ParamFileStamp) is not text of
    // the code page: its bytes do not decode, or the text does not encode
    // back to them. The document is never written over it: that would
    // replace every character that did not decode.
    bool ParamFileNotAnsi = false;
    QByteArray ParamIdList;   // 2-byte numbers of the file rows of ListView1
    QByteArray ExParamIdList; // the same for ListView2
    QString EditAllowedChars; // characters the in-place editor accepts; empty: all

    TSharedState();
    ~TSharedState() override;

    // The script engine, as the device layer asks it.
    ICommandScript *CommandScript() const override;
    TSharedState(const TSharedState &) = delete;
    TSharedState &operator=(const TSharedState &) = delete;
};
