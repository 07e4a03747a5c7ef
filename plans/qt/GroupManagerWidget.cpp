/*
 * Shows a modal window for adding and deleting groups by name over a CGroupManagerDlg, which holds
 * the name and the group list. Add and Delete go through Run, which copies the Name text into the
 * logic, calls the handler and refills the combo. Cancel closes the window without touching the
 * logic.
 */
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "plans/CGroupManagerDlg.h"
#include "plans/qt/PlansWidgets.h"
#include "platform/qt/ExecModal.h"

namespace tarvex {
namespace {

class GroupManagerWidget : public QDialog {
  public:
    GroupManagerWidget(CGroupManagerDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Group Manager");
        name_ = new QComboBox(this);
        name_->setObjectName("groupName");
        name_->setEditable(true);
        // NoInsert keeps a typed name out of the item list; items come only from the logic's group
        // list.
        name_->setInsertPolicy(QComboBox::NoInsert);
        name_->setMinimumContentsLength(20);
        auto* form = new QFormLayout;
        form->addRow("Group Name", name_);
        auto* add = new QPushButton("&Add", this);
        auto* remove = new QPushButton("&Delete", this);
        auto* cancel = new QPushButton("&Cancel", this);
        add->setObjectName("Add");
        remove->setObjectName("Delete");
        cancel->setObjectName("Cancel");
        connect(add, &QPushButton::clicked, this, [this] { Run([&] { logic_.OnAdd(); }); });
        connect(remove, &QPushButton::clicked, this, [this] { Run([&] { logic_.OnDelete(); }); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        for (auto* b : {add, remove, cancel}) {
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addLayout(buttons);
        logic_.OnInitDialog();
        Show();
    }

  private:
    // The typed name is handed to the logic before the handler, so Add and Delete act on what is
    // in the box.
    void Run(const std::function<void()>& handler) {
        logic_.groupName = name_->currentText().toStdString();
        handler();
        Show();
    }
    void Show() {
        // The text is read from the logic before OnGroupDropDown runs and set after the refill.
        // The box then shows the logic's name even when that name is not an item.
        const auto text = QString::fromStdString(logic_.groupName);
        name_->clear();
        logic_.OnGroupDropDown();
        for (const auto& group : logic_.groups) {
            name_->addItem(QString::fromStdString(group));
        }
        name_->setCurrentText(text);
    }

    CGroupManagerDlg& logic_;
    QComboBox* name_;
};

}  // namespace

bool ExecGroupManager(CGroupManagerDlg& logic, QWidget* parent) {
    return ExecModal<GroupManagerWidget>(logic, parent);
}

}  // namespace tarvex
