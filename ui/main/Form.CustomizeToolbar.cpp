#include "Form.CustomizeToolbar.h"

#include "ToolbarCustomizer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr Qt::ToolButtonStyle Styles[] = {Qt::ToolButtonTextOnly, Qt::ToolButtonIconOnly, Qt::ToolButtonTextBesideIcon,
                                          Qt::ToolButtonTextUnderIcon};

} // namespace

TFCustomizeToolbar::TFCustomizeToolbar(TToolbarCustomizer& Customizer, QWidget* Parent)
    : QDialog(Parent), FCustomizer(Customizer)
{
    setObjectName(QStringLiteral("FCustomizeToolbar"));
    setWindowTitle(QStringLiteral("Customize toolbar"));
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(new QLabel(QStringLiteral("Buttons of the main toolbar:"), this));
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("lbButtons"));
    for (const TToolbarCustomizer::TEntry& E : Customizer.Entries()) {
        auto* Row = new QListWidgetItem(E.Caption, FList);
        Row->setData(Qt::UserRole, E.Key);
        Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        Row->setCheckState(E.Shown ? Qt::Checked : Qt::Unchecked);
        if (E.Offered)
            Row->setToolTip(QStringLiteral("Added at the end of the toolbar"));
    }
    Layout->addWidget(FList, 1);

    auto* Form = new QFormLayout;
    FStyle = new QComboBox(this);
    FStyle->setObjectName(QStringLiteral("cbButtonStyle"));
    FStyle->addItems({QStringLiteral("Text only"), QStringLiteral("Icons only"), QStringLiteral("Icons and text"),
                      QStringLiteral("Text under icons")});
    for (int I = 0; I < int(std::size(Styles)); ++I)
        if (Styles[I] == Customizer.ButtonStyle())
            FStyle->setCurrentIndex(I);
    Form->addRow(QStringLiteral("Buttons:"), FStyle);
    Layout->addLayout(Form);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TFCustomizeToolbar::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TFCustomizeToolbar::reject);
    Layout->addWidget(Buttons);
    resize(360, 480);
}

void TFCustomizeToolbar::accept()
{
    for (int I = 0; I < FList->count(); ++I) {
        const QListWidgetItem* Row = FList->item(I);
        FCustomizer.SetShown(Row->data(Qt::UserRole).toString(), Row->checkState() == Qt::Checked);
    }
    const int Style = FStyle->currentIndex();
    if (Style >= 0 && Style < int(std::size(Styles)))
        FCustomizer.SetButtonStyle(Styles[Style]);
    QDialog::accept();
}
