/*
 * Builds the toolbar dialog from the customizer's entries and its current button style. On OK it
 * writes every row's check state back by key, then the chosen style; Cancel writes nothing. The
 * combo box and the Styles array share one order, and that shared order maps the style in both
 * directions.
 */
#include "Form.CustomizeToolbar.h"

#include "ToolbarCustomizer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Same order as the combo box items added in the constructor: index 0 is "Text only" and index 3
// is "Text under icons". Reordering one list without the other swaps the styles.
constexpr Qt::ToolButtonStyle Styles[] = {Qt::ToolButtonTextOnly, Qt::ToolButtonIconOnly, Qt::ToolButtonTextBesideIcon,
                                          Qt::ToolButtonTextUnderIcon};

} // namespace

TFCustomizeToolbar::TFCustomizeToolbar(TToolbarCustomizer& Customizer, QWidget* Parent)
    : QDialog(Parent), customizer_(Customizer)
{
    setObjectName(QStringLiteral("FCustomizeToolbar"));
    setWindowTitle(QStringLiteral("Customize toolbar"));
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(new QLabel(QStringLiteral("Buttons of the main toolbar:"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lbButtons"));
    for (const TToolbarCustomizer::TEntry& E : Customizer.Entries()) {
        auto* Row = new QListWidgetItem(E.Caption, list_);
        // The key, not the row's position, names the entry on OK, so the rows need not keep any
        // order of their own.
        Row->setData(Qt::UserRole, E.Key);
        Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        Row->setCheckState(E.Shown ? Qt::Checked : Qt::Unchecked);
        if (E.Offered)
            Row->setToolTip(QStringLiteral("Added at the end of the toolbar"));
    }
    Layout->addWidget(list_, 1);

    auto* Form = new QFormLayout;
    style_ = new QComboBox(this);
    style_->setObjectName(QStringLiteral("cbButtonStyle"));
    style_->addItems({QStringLiteral("Text only"), QStringLiteral("Icons only"), QStringLiteral("Icons and text"),
                      QStringLiteral("Text under icons")});
    // When no entry matches the customizer's style, the box stays at index 0, the first item
    // added. Pressing OK would then set text-only buttons.
    for (int I = 0; I < int(std::size(Styles)); ++I)
        if (Styles[I] == Customizer.ButtonStyle())
            style_->setCurrentIndex(I);
    Form->addRow(QStringLiteral("Buttons:"), style_);
    Layout->addLayout(Form);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TFCustomizeToolbar::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TFCustomizeToolbar::reject);
    Layout->addWidget(Buttons);
    resize(360, 480);
}

void TFCustomizeToolbar::accept()
{
    // Every row is handed back, changed or not, under the key stored in its UserRole.
    for (int I = 0; I < list_->count(); ++I) {
        const QListWidgetItem* Row = list_->item(I);
        customizer_.SetShown(Row->data(Qt::UserRole).toString(), Row->checkState() == Qt::Checked);
    }
    const int Style = style_->currentIndex();
    // currentIndex is -1 only for an empty box; the range check keeps that value from indexing
    // outside Styles.
    if (Style >= 0 && Style < int(std::size(Styles)))
        customizer_.SetButtonStyle(Styles[Style]);
    QDialog::accept();
}
