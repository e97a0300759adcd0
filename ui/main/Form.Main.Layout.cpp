// TFMain: "Window.ini": the window's placement and stored options ([Window]), the remembered
// folders ([Settings]) and, from "[Items]" on, the toolbar and dock layout.
#include "Form.Main.h"

#include <QAction>
#include <QFileInfo>
#include <QTabWidget>

namespace {

const QString WindowSection = QStringLiteral("Window");
const QString SettingsSection = QStringLiteral("Settings");
const QString LayoutKey = QStringLiteral("State=");

// Checked states kept with the window.
const char* const StoredChecks[] = {"actTagsShowBox", "actHLAnimated", "actHLInvalidExt", "actHLUncategorized",
                                    "actHLUnrated", "tbScriptsFlatView"};
// Values of the options storage.
const char* const StoredOptions[] = {"PreviousDirectory", "DBBackupDirectory", "FileCopyDirectory", "FileMoveDirectory"};

// A layout stored in a file of up to this size is not used: the built-in layout serves.
constexpr int64_t LayoutMinFileSize = 1024;

} // namespace

void TFMain::RestoreLayout()
{
    QString Error;
    if (!FWindowIni.Load(WindowIniPath(), &Error))
        ShowError(QStringLiteral("Window State"), Error);
    const TWindowIni& Ini = FWindowIni;

    // Placement.
    if (Ini.HasKey(WindowSection, QStringLiteral("Width")) && Ini.HasKey(WindowSection, QStringLiteral("Height"))) {
        const int W = std::max(minimumWidth(), Ini.ReadInteger(WindowSection, QStringLiteral("Width"), width()));
        const int H = std::max(minimumHeight(), Ini.ReadInteger(WindowSection, QStringLiteral("Height"), height()));
        resize(W, H);
        if (Ini.HasKey(WindowSection, QStringLiteral("Left")))
            move(Ini.ReadInteger(WindowSection, QStringLiteral("Left"), x()),
                 Ini.ReadInteger(WindowSection, QStringLiteral("Top"), y()));
    }
    if (Ini.ReadBool(WindowSection, QStringLiteral("Maximized"), false))
        setWindowState(windowState() | Qt::WindowMaximized);

    const int Tab = Ini.ReadInteger(WindowSection, QStringLiteral("tabsRight.ActiveTabIndex"), 0);
    if (Tab >= 0 && Tab < FTabsRight->count() && FTabsRight->isTabVisible(Tab))
        FTabsRight->setCurrentIndex(Tab);
    for (const char* Name : StoredChecks) {
        QAction* A = Action(QLatin1String(Name));
        A->setChecked(Ini.ReadBool(WindowSection, QLatin1String(Name) + QStringLiteral(".Checked"), A->isChecked()));
    }

    // Toolbar and dock layout.
    if (Ini.LoadedSize() > LayoutMinFileSize) {
        for (const QString& Line : Ini.Layout()) {
            if (Line.startsWith(LayoutKey)) {
                restoreState(QByteArray::fromBase64(Line.mid(LayoutKey.size()).trimmed().toLatin1()));
                break;
            }
        }
    }
}

bool TFMain::SaveLayout(QString* Error)
{
    TWindowIni& Ini = FWindowIni;
    // Options first, then the window.
    for (const char* Name : StoredOptions)
        Ini.WriteString(SettingsSection, QLatin1String(Name), Ini.ReadString(SettingsSection, QLatin1String(Name)));
    Ini.WriteFloat(SettingsSection, QStringLiteral("DBBackupDate"),
                   Ini.ReadFloat(SettingsSection, QStringLiteral("DBBackupDate"), 0.0));

    const bool Maximized = isMaximized();
    const QRect R = Maximized || isMinimized() ? normalGeometry() : geometry();
    if (R.isValid()) {
        Ini.WriteInteger(WindowSection, QStringLiteral("Left"), R.x());
        Ini.WriteInteger(WindowSection, QStringLiteral("Top"), R.y());
        Ini.WriteInteger(WindowSection, QStringLiteral("Width"), R.width());
        Ini.WriteInteger(WindowSection, QStringLiteral("Height"), R.height());
    }
    Ini.WriteBool(WindowSection, QStringLiteral("Maximized"), Maximized);
    Ini.WriteInteger(WindowSection, QStringLiteral("tabsRight.ActiveTabIndex"), FTabsRight->currentIndex());
    for (const char* Name : StoredChecks)
        Ini.WriteBool(WindowSection, QLatin1String(Name) + QStringLiteral(".Checked"), Action(QLatin1String(Name))->isChecked());

    const QStringList Layout{TWindowIni::ItemsLine, LayoutKey + QString::fromLatin1(saveState().toBase64())};
    return Ini.Save(WindowIniPath(), Layout, Error);
}
