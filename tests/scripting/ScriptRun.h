// RunScriptText: runs a script text through the host and the API as the Scripts menu does, from
// the file "t.pas" in Root; returns what it printed, one line each.
#pragma once
#include "vdScriptApi.h"
#include "vdScriptHost.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

inline QString RunScriptText(TScriptHost& Host, TScriptApi& Api, const QString& Root, const QByteArray& Text)
{
    QFile f(Root + QStringLiteral("t.pas"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
    f.close();
    Host.Scripts.clear();
    TScript* s = Host.LoadScript(Root + QStringLiteral("t.pas"));
    EXPECT_NE(s, nullptr);
    Api.StartRun();
    Host.RunScript(s);
    return Host.Output.join(QLatin1Char('\n'));
}
