/*
 * Shows the modal window for creating a test plan over a CMeterPlanDlg. The plan name can be
 * typed; the form and group are picked from lists. Create closes the window as accepted only when
 * OnCreate returns true. Delete and Create RUD run their handler and refresh all three combos, and
 * a pick of form or group goes straight to the logic. The logic's busy callback drives the
 * application's wait cursor.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "plans/CMeterPlanDlg.h"
#include "plans/qt/PlansWidgets.h"
#include "platform/qt/ExecModal.h"
#include "platform/qt/QtText.h"

namespace tarvex {
namespace {

class MeterPlanWidget : public QDialog {
  public:
    MeterPlanWidget(CMeterPlanDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("New Test Plan");
        // Only the plan name can be typed; the form and group must be one of the listed entries.
        plan_ = Combo("planName", true);
        form_ = Combo("formName", false);
        group_ = Combo("groupName", false);
        auto* fields = new QFormLayout;
        fields->addRow("Meter Plan Name", plan_);
        fields->addRow("Form Name", form_);
        fields->addRow("Group Name", group_);
        auto* create = Button("C&reate");
        auto* remove = Button("&Delete");
        auto* rud = Button("Create RUD");
        auto* cancel = Button("&Cancel");
        // Take runs first so OnCreate sees the typed plan name. On false the window stays open
        // with its fields unchanged, since no Show follows.
        connect(create, &QPushButton::clicked, this, [this] {
            Take();
            if (logic_.OnCreate()) {
                accept();
            }
        });
        connect(remove, &QPushButton::clicked, this, [this] {
            Take();
            logic_.OnDelete();
            Show();
        });
        connect(rud, &QPushButton::clicked, this, [this] {
            Take();
            logic_.OnCreateRud();
            Show();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // Picks go to the logic without Take or Show; the combo already shows the picked entry.
        connect(form_, &QComboBox::textActivated, this,
                [this](const QString& text) { logic_.OnFormChosen(text.toStdString()); });
        connect(group_, &QComboBox::textActivated, this,
                [this](const QString& text) { logic_.OnGroupChosen(text.toStdString()); });
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(rud);
        buttons->addStretch();
        for (auto* b : {create, remove, cancel}) {
            buttons->addWidget(b);
        }
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(fields);
        layout->addLayout(buttons);
        // The busy cursor of a long generation is this window's.
        logic_.busy = [](bool busy) {
            if (busy) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
            } else {
                QApplication::restoreOverrideCursor();
            }
        };
        logic_.OnInitDialog();
        Show();
    }

  private:
    QComboBox* Combo(const char* name, bool editable) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(name);
        combo->setEditable(editable);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumContentsLength(24);
        return combo;
    }
    QPushButton* Button(const char* text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString(text).remove('&'));
        button->setAutoDefault(false);
        return button;
    }
    // Only the plan name is taken; the form and group reach the logic through OnFormChosen and
    // OnGroupChosen.
    void Take() { logic_.planName = plan_->currentText().toStdString(); }
    // Refills one combo with its signals blocked. findText gives -1 for text not in the list,
    // which leaves a non-editable combo with no selection. The editable plan combo is also given
    // the text itself, so a new name the user typed stays shown.
    void Fill(QComboBox* combo, const std::vector<std::string>& entries, const std::string& text) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (const auto& entry : entries) {
            combo->addItem(Q(entry));
        }
        combo->setCurrentIndex(combo->findText(Q(text)));
        if (combo->isEditable()) {
            combo->setCurrentText(Q(text));
        }
    }
    // All three drop-down handlers run before any combo is filled.
    void Show() {
        logic_.OnPlanDropDown();
        logic_.OnFormDropDown();
        logic_.OnGroupDropDown();
        Fill(plan_, logic_.plans, logic_.planName);
        Fill(form_, logic_.forms, logic_.formName);
        Fill(group_, logic_.groups, logic_.groupName);
    }

    CMeterPlanDlg& logic_;
    QComboBox *plan_, *form_, *group_;
};

}  // namespace

bool ExecMeterPlan(CMeterPlanDlg& logic, QWidget* parent) {
    return ExecModal<MeterPlanWidget>(logic, parent);
}

}  // namespace tarvex
