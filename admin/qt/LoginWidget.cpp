/*
 * A login window with a user name field and a masked password field and no close box. OnInitDialog
 * pre-fills the user name. OK copies both fields into the logic and calls its OnOK, then shows the
 * logic's user name again before it either closes or puts the focus back on the name. Every way of
 * rejecting goes through the logic's OnCancel before the window closes.
 */
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/CLoginDlg.h"
#include "admin/qt/AdminWidgets.h"

#include "platform/qt/ExecModal.h"
namespace tarvex {
namespace {

class LoginWidget : public QDialog {
  public:
    LoginWidget(CLoginDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Login");
        // No close box: the operator leaves with OK or Cancel.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        name_ = new QLineEdit(this);
        name_->setObjectName("userName");
        password_ = new QLineEdit(this);
        password_->setObjectName("password");
        password_->setEchoMode(QLineEdit::Password);
        auto* form = new QFormLayout;
        form->addRow("UserName", name_);
        form->addRow("Password", password_);
        auto* buttons = new QDialogButtonBox(this);
        auto* ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
        ok->setObjectName("ok");
        ok->setDefault(true);
        buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancel");
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);

        logic_.OnInitDialog();
        name_->setText(QString::fromStdString(logic_.userName));
        name_->setFocus();
    }

    // reject is overridden rather than only bound to Cancel, so Esc, which QDialog also routes to
    // reject, still runs OnCancel.
    void reject() override {
        logic_.OnCancel();
        QDialog::reject();
    }

  private:
    void OnOK() {
        logic_.userName = name_->text().toStdString();
        logic_.password = password_->text().toStdString();
        const bool close = logic_.OnOK();
        // The name is written back before the outcome is checked, so after a failed attempt the
        // field shows whatever userName the logic left behind. The password field keeps the typed
        // text.
        name_->setText(QString::fromStdString(logic_.userName));
        if (close) {
            accept();
        } else {
            name_->setFocus();
        }
    }

    CLoginDlg& logic_;
    QLineEdit* name_;
    QLineEdit* password_;
};

}  // namespace

bool ExecLogin(CLoginDlg& logic, QWidget* parent) {
    return ExecModal<LoginWidget>(logic, parent);
}

}  // namespace tarvex
