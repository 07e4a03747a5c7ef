/*
 * A modal window for picking a failure code, with an editable list of the logic's labels and a
 * wrapping label that shows the chosen code's description. The constructor builds the widgets,
 * then calls OnInitDialog and fills the list from the logic's labels. From then on every change of
 * the list's text, whether picked or typed, goes into the logic's code, runs OnCodeChosen and
 * shows the description it produced. OK copies the current text in once more and closes only when
 * OnOK returns true.
 */
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/CFailureCodeDlg.h"
#include "admin/qt/AdminWidgets.h"
#include "platform/qt/ExecModal.h"

namespace tarvex {
namespace {

class FailureCodeWidget : public QDialog {
  public:
    FailureCodeWidget(CFailureCodeDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Failure Code");
        codes_ = new QComboBox(this);
        codes_->setObjectName("failureCode");
        codes_->setEditable(true);
        codes_->setMinimumContentsLength(28);
        description_ = new QLabel(this);
        description_->setObjectName("description");
        description_->setWordWrap(true);
        description_->setMinimumWidth(260);
        auto* form = new QFormLayout;
        form->addRow("Failure Code", codes_);
        form->addRow("Description:", description_);
        auto* buttons = new QDialogButtonBox(this);
        auto* ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
        ok->setObjectName("ok");
        ok->setDefault(true);
        buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancel");
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            logic_.code = codes_->currentText().toStdString();
            if (logic_.OnOK()) {
                accept();
            }
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);

        logic_.OnInitDialog();
        for (const auto& label : logic_.labels) {
            codes_->addItem(QString::fromStdString(label));
        }
        // Items are added before currentTextChanged is connected, so the first item becoming
        // current and this reset to no selection run no lookup; the window opens with an empty
        // choice and an empty description.
        codes_->setCurrentIndex(-1);
        // The list is editable, so this fires on each keystroke as well as on a pick, and the
        // description follows the typed text.
        connect(codes_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
            logic_.code = text.toStdString();
            logic_.OnCodeChosen();
            description_->setText(QString::fromStdString(logic_.description));
        });
    }

  private:
    CFailureCodeDlg& logic_;
    QComboBox* codes_;
    QLabel* description_;
};

}  // namespace

bool ExecFailureCode(CFailureCodeDlg& logic, QWidget* parent) {
    return ExecModal<FailureCodeWidget>(logic, parent);
}

}  // namespace tarvex
