// TFCustomizeToolbar: the "Customize toolbar" dialog: a check list of the toolbar's buttons and of
// the actions that may be added as buttons, and how the buttons are drawn. OK hands both to the
// customizer; Cancel changes nothing.
#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;
class TToolbarCustomizer;

class TFCustomizeToolbar : public QDialog {
public:
    TFCustomizeToolbar(TToolbarCustomizer& Customizer, QWidget* Parent = nullptr);

    // One checkable row an entry (data: the entry's key), in the customizer's order.
    QListWidget* List() const { return list_; }
    // "Text only", "Icons only", "Icons and text", "Text under icons".
    QComboBox* StyleBox() const { return style_; }

    void accept() override;

private:
    TToolbarCustomizer& customizer_;
    QListWidget* list_ = nullptr;
    QComboBox* style_ = nullptr;
};
