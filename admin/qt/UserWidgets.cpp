/*
 * Builds the Qt dialogs for adding a user and for managing existing users. Each dialog is a thin
 * view over a logic object passed by reference. Each constructor lays out its widgets, wires the
 * buttons and calls the logic's OnInitDialog last. A button handler copies the typed fields into
 * the logic's public members and calls its handler, which decides the messages and what is stored.
 * The manage dialog then rebuilds its name list from the logic, so the list follows each update or
 * delete. ExecAddUser and ExecManageUser are the only functions outside the anonymous namespace,
 * and they return what ExecModal reports.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/CAddUserDlg.h"
#include "admin/qt/AdminWidgets.h"

#include "platform/qt/ExecModal.h"
namespace tarvex {
namespace {

// Both dialogs use this for their password field, so both share the masked echo mode and the
// object name "password".
QLineEdit* MaskedField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setObjectName("password");
    return field;
}

// Create never accepts the dialog, so it stays open after each attempt: the operator sees the
// logic's message and can add another user. Only Cancel closes it.
class AddUserWidget : public QDialog {
  public:
    // logic_ is a reference, so the CAddUserDlg must outlive this dialog.
    AddUserWidget(CAddUserDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        name_ = new QLineEdit(this);
        name_->setObjectName("userName");
        password_ = MaskedField(this);
        operator_ = new QRadioButton("Operator", this);
        supervisor_ = new QRadioButton("Supervisor", this);
        // With Operator checked at the start, supervisor is false unless the operator picks
        // Supervisor. Both buttons end up as children of the group box, so only one can be
        // checked.
        operator_->setChecked(true);
        auto* level = new QGroupBox("Access Level", this);
        auto* levelLayout = new QVBoxLayout(level);
        levelLayout->addWidget(operator_);
        levelLayout->addWidget(supervisor_);
        auto* form = new QFormLayout;
        form->addRow("User Name:", name_);
        form->addRow("Password:", password_);
        auto* create = new QPushButton("C&reate", this);
        // Enter presses Create.
        create->setDefault(true);
        auto* cancel = new QPushButton("Cancel", this);
        connect(create, &QPushButton::clicked, this, [this] {
            // The fields are copied only when Create is clicked, so the logic sees nothing typed
            // before that moment.
            logic_.userName = name_->text().toStdString();
            logic_.password = password_->text().toStdString();
            logic_.supervisor = supervisor_->isChecked();
            logic_.OnCreate();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(create);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(level);
        layout->addLayout(buttons);
        logic_.OnInitDialog();
    }

  private:
    CAddUserDlg& logic_;
    QLineEdit* name_;
    QLineEdit* password_;
    QRadioButton* operator_;
    QRadioButton* supervisor_;
};

class ManageUserWidget : public QDialog {
  public:
    ManageUserWidget(CManageUserDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Manage User");
        names_ = new QComboBox(this);
        names_->setObjectName("userName");
        // Editable, so a name can be typed as well as picked from the list.
        names_->setEditable(true);
        // A very long name is elided: the window keeps its size and its buttons.
        names_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        names_->setMinimumContentsLength(24);
        names_->view()->setTextElideMode(Qt::ElideRight);
        password_ = MaskedField(this);
        auto* form = new QFormLayout;
        form->addRow("User Name", names_);
        form->addRow("Password:", password_);
        auto* update = new QPushButton("&Update", this);
        auto* remove = new QPushButton("&Delete", this);
        auto* cancel = new QPushButton("&Cancel", this);
        // Update and Delete share Handle and differ only in the member function it calls.
        connect(update, &QPushButton::clicked, this, [this] { Handle(&CManageUserDlg::OnUpdate); });
        connect(remove, &QPushButton::clicked, this, [this] { Handle(&CManageUserDlg::OnDelete); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(update);
        buttons->addWidget(remove);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addLayout(buttons);
        logic_.OnInitDialog();
        // Push copies logic_.userNames, so it runs only after OnInitDialog has had its chance to
        // set them.
        Push();
    }

  private:
    // Copies the combo's text and the password into the logic, calls the given handler, then
    // refreshes the list. The combo's text is either typed or picked. Neither button closes the
    // dialog.
    void Handle(void (CManageUserDlg::*handler)()) {
        logic_.userName = names_->currentText().toStdString();
        logic_.password = password_->text().toStdString();
        (logic_.*handler)();
        Push();
    }
    void Push() {
        // clear() also empties an editable combo's text, so the text is saved first and put back.
        // For example, after deleting "ann" the box still reads "ann" although "ann" is gone from
        // the list.
        const QString current = names_->currentText();
        names_->clear();
        for (const auto& name : logic_.userNames) {
            names_->addItem(QString::fromStdString(name));
        }
        names_->setCurrentText(current);
    }

    CManageUserDlg& logic_;
    QComboBox* names_;
    QLineEdit* password_;
};

}  // namespace

bool ExecAddUser(CAddUserDlg& logic, QWidget* parent) {
    return ExecModal<AddUserWidget>(logic, parent);
}

bool ExecManageUser(CManageUserDlg& logic, QWidget* parent) {
    return ExecModal<ManageUserWidget>(logic, parent);
}

}  // namespace tarvex
