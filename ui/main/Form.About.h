// TFAbout: the About box with the logo, version, build date, compiled-in features and the
// acknowledgement list whose rows with a web address open it when clicked.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class TAckView;

// One row of the acknowledgement list; a row without Author is a section header.
struct TAcknowledgment {
    QString Title;
    QString Author;
    QString URL;
};

// A packed file-system date and time (upper 16 bits the date, lower 16 the time) as "yyyy-mm-dd";
// a stamp that is no valid date and time gives "$" and the stamp in eight hex digits.
QString FormatBuildDate(uint32_t Stamp);
// The packed file-system stamp (time 00:00:00) of a date given in days since 1899-12-30; 0 when
// the date lies outside the years the packed format holds (1980 to 2107).
uint32_t PackedDateOfDays(int64_t Days);
// The packed stamp of this build's date.
uint32_t BuildStamp();

class TFAbout : public QDialog {
public:
    explicit TFAbout(QWidget* Parent = nullptr);
    ~TFAbout() override;

    // Height in pixels of one acknowledgement row.
    static constexpr int RowHeight = 17;

    QLabel* lVersion = nullptr;
    QLabel* lBuildDate = nullptr;
    QLabel* lFeatures = nullptr;
    QLabel* Label1 = nullptr;

    // The rows; filled when the box is first shown (or by FormShow).
    const std::vector<TAcknowledgment>& Acknowledgments() const { return acknowledgments_; }
    // Fills the list and the labels; runs once per form.
    void FormShow();
    // The row under a point of the list at height Y; sets the cursor and remembers the row.
    void AckBufMouseMove(int Y);
    // Opens the remembered row's address when it has a ":" after its first character.
    void AckBufClick();
    QWidget* AckBuf() const;

    static const QString CreditUrl;
    static const QString SQLiteUrl;
    static const QString QtUrl;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void AddAcknowledgment(const QString& Title, const QString& Author, const QString& URL);
    void AddAcknowledgmentHeader(const QString& Title);
    void DrawAcknowledgments();

    std::vector<TAcknowledgment> acknowledgments_;
    TAckView* ackBuf_ = nullptr;
    QLabel* logo_ = nullptr;
    std::function<void(int)> place_;
    bool shown_ = false;
    int ackRow_ = -1;
};
