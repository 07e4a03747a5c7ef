#include "testing/qt/MeterTestWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "testing/CMeterTestDlg.h"

#include "platform/qt/ExecModal.h"
namespace tarvex {
namespace {

const char* LevelName(int level) {
    switch (level) {
        case 1:
            return "Operator";
        case 2:
            return "Supervisor";
        case 3:
            return "Service";
        default:
            return "not logged in";
    }
}

class MeterTestWidget : public QDialog {
  public:
    MeterTestWidget(CMeterTestDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Norvik");
        setObjectName("Norvik");
        auto* menuBar = new QMenuBar(this);
        QMap<QString, QMenu*> menus;
        for (const auto& item : MainMenu()) {
            const QString name = item.menu;
            if (!menus.contains(name)) {
                menus[name] = menuBar->addMenu(name);
            }
            auto* action = menus[name]->addAction(item.item);
            action->setObjectName(QString(item.item).remove('&'));
            // Commands whose dialogs are not part of the program yet are shown greyed.
            action->setEnabled(CMeterTestDlg::IsAvailable(item.command));
            const auto command = item.command;
            connect(action, &QAction::triggered, this, [this, command] {
                logic_.OnMenuCommand(command);
                Push();
            });
        }
        operatorLabel_ = new QLabel(this);
        operatorLabel_->setObjectName("operator");
        percentError_ = new QCheckBox("Percent Error", this);
        auto* exit = new QPushButton("E&xit", this);
        connect(exit, &QPushButton::clicked, this, &QDialog::accept);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(percentError_);
        bottom->addStretch();
        bottom->addWidget(exit);
        auto* layout = new QVBoxLayout(this);
        layout->setMenuBar(menuBar);
        layout->addWidget(operatorLabel_);
        layout->addStretch();
        layout->addLayout(bottom);
        resize(640, 420);

        logic_.OnInitDialog();
        Push();
    }

  private:
    void Push() {
        operatorLabel_->setText(QString("Operator: %1 (%2)")
                                    .arg(QString::fromStdString(logic_.UserName()))
                                    .arg(LevelName(logic_.AccessLevel())));
        percentError_->setEnabled(logic_.percentErrorEnabled);
    }

    CMeterTestDlg& logic_;
    QLabel* operatorLabel_;
    QCheckBox* percentError_;
};

}  // namespace

bool ExecMeterTest(CMeterTestDlg& logic, QWidget* parent) {
    return ExecModal<MeterTestWidget>(logic, parent);
}

}  // namespace tarvex
