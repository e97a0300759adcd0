// The application object: an exception thrown by any event handler is shown in an error box
// instead of crossing the event loop.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};
