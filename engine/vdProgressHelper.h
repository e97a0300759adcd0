#pragma once
#include <QString>

#include <functional>

// The progress of a long operation, shown by the window through OnChange.
struct TProgressHelper {
    int Min = 0;
    int Max = 0;
    int Position = 0;
    QString Text;
    bool Shown = false;
    std::function<void(const TProgressHelper&)> OnChange;

    void Start(int Max, int Min);
    void Step(int Position, const QString& Text);
    void Finish();
};
