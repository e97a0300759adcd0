// TFMain: "Window.ini": the window's placement and stored options ([Window]), the remembered
// folders ([Settings]) and, from "[Items]" on, the toolbar and dock layout.
#include "Form.Main.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QTabWidget>

#include <algorithm>

namespace {

const QString WindowSection = QStringLiteral("Window");
const QString SettingsSection = QStringLiteral("Settings");
const QString LayoutKey = QStringLiteral("State=");

// Checked states kept with the window.
// The check marks kept in "Window.ini", by the action's name.
constexpr QAction* TFMain::*StoredChecks[] = {&TFMain::actTagsShowBox,  &TFMain::actHLAnimated,
                                              &TFMain::actHLInvalidExt, &TFMain::actHLUncategorized,
                                              &TFMain::actHLUnrated,    &TFMain::tbScriptsFlatView};
// Values of the options storage.
const char* const StoredOptions[] = {"PreviousDirectory", "DBBackupDirectory", "FileCopyDirectory",
                                     "FileMoveDirectory"};

// A window this much inside a screen's work area can still be taken and moved.
constexpr int MinVisible = 100;

// Rect, or Rect moved (and shrunk when needed) into the work area of the screen it overlaps most,
// the primary screen when it overlaps none enough to be reached.
QRect OntoVisibleScreen(QRect Rect)
{
    const QScreen* Best = nullptr;
    int BestArea = 0;
    for (const QScreen* S : QGuiApplication::screens()) {
        const QRect I = S->availableGeometry().intersected(Rect);
        const int Area = I.isEmpty() ? 0 : I.width() * I.height();
        if (Area > BestArea) {
            BestArea = Area;
            Best = S;
        }
    }
    const QRect Top(Rect.x(), Rect.y(), Rect.width(), MinVisible / 2);
    if (Best) {
        const QRect I = Best->availableGeometry().intersected(Top);
        if (I.width() >= std::min(MinVisible, Rect.width()) && I.height() > 0)
            return Rect;
    } else {
        Best = QGuiApplication::primaryScreen();
    }
    if (!Best)
        return Rect;
    const QRect Area = Best->availableGeometry();
    Rect.setWidth(std::min(Rect.width(), Area.width()));
    Rect.setHeight(std::min(Rect.height(), Area.height()));
    Rect.moveLeft(std::clamp(Rect.x(), Area.left(), Area.right() + 1 - Rect.width()));
    Rect.moveTop(std::clamp(Rect.y(), Area.top(), Area.bottom() + 1 - Rect.height()));
    return Rect;
}

} // namespace

void TFMain::RestoreLayout()
{
    QString Error;
    if (!windowIni_.Load(WindowIniPath(), &Error))
        ShowError(TError{Error, {}, QStringLiteral("Window State")});
    const TWindowIni& Ini = windowIni_;

    // Placement.
    if (Ini.HasKey(WindowSection, QStringLiteral("Width")) && Ini.HasKey(WindowSection, QStringLiteral("Height"))) {
        const int W = std::max(minimumWidth(), Ini.ReadInteger(WindowSection, QStringLiteral("Width"), width()));
        const int H = std::max(minimumHeight(), Ini.ReadInteger(WindowSection, QStringLiteral("Height"), height()));
        // The same kind of geometry as saved (the inner one): a frame position would move the
        // window down by its title bar at every start.
        QRect R(geometry().topLeft(), QSize(W, H));
        if (Ini.HasKey(WindowSection, QStringLiteral("Left")))
            R.moveTo(Ini.ReadInteger(WindowSection, QStringLiteral("Left"), x()),
                     Ini.ReadInteger(WindowSection, QStringLiteral("Top"), y()));
        setGeometry(OntoVisibleScreen(R));
    }
    if (Ini.ReadBool(WindowSection, QStringLiteral("Maximized"), false))
        setWindowState(windowState() | Qt::WindowMaximized);

    const int Tab = Ini.ReadInteger(WindowSection, QStringLiteral("tabsRight.ActiveTabIndex"), 0);
    if (Tab >= 0 && Tab < tabsRight_->count() && tabsRight_->isTabVisible(Tab))
        tabsRight_->setCurrentIndex(Tab);
    for (auto Member : StoredChecks) {
        QAction* A = this->*Member;
        A->setChecked(Ini.ReadBool(WindowSection, A->objectName() + QStringLiteral(".Checked"), A->isChecked()));
    }

    // Toolbar and dock layout.
    // Whatever was saved; a state Qt cannot read leaves the built-in layout.
    for (const QString& Line : Ini.Layout()) {
        if (Line.startsWith(LayoutKey)) {
            restoreState(QByteArray::fromBase64(Line.mid(LayoutKey.size()).trimmed().toLatin1()));
            break;
        }
    }
}

bool TFMain::SaveLayout(QString* Error)
{
    TWindowIni& Ini = windowIni_;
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
    Ini.WriteInteger(WindowSection, QStringLiteral("tabsRight.ActiveTabIndex"), tabsRight_->currentIndex());
    for (auto Member : StoredChecks)
        Ini.WriteBool(WindowSection, (this->*Member)->objectName() + QStringLiteral(".Checked"),
                      (this->*Member)->isChecked());

    const QStringList Layout{TWindowIni::ItemsLine, LayoutKey + QString::fromLatin1(saveState().toBase64())};
    return Ini.Save(WindowIniPath(), Layout, Error);
}
