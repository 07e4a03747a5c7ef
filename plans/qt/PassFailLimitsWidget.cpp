/*
 * Builds the Pass/Fail Limits dialog over a CPassFailLimitsDlg object: a combo of limit sets, two
 * radio buttons for the report unit, a grid of limit, weight and balance fields, and Store, Delete
 * and OK buttons. Every user action except OK goes through Run. Run copies the set name and all
 * fields into the logic, calls the logic's handler, and then calls Show. Show writes the logic's
 * set name, fields and unit back to the widgets, so the logic holds the state between actions and
 * the screen is refreshed after each one. The constructor builds every widget before calling
 * OnInitDialog and Show. OK only accepts, so edits that were never stored do not reach the logic.
 */
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "plans/CPassFailLimitsDlg.h"
#include "plans/qt/PlansWidgets.h"
#include "platform/qt/ExecModal.h"
#include "platform/qt/QtText.h"

namespace tarvex {
namespace {

using F = CPassFailLimitsDlg;

class SetBox : public QComboBox {
  public:
    SetBox(CPassFailLimitsDlg& logic, QWidget* parent) : QComboBox(parent), logic_(logic) {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
        setMinimumContentsLength(24);
        setObjectName("limitSet");
    }
    void showPopup() override {
        // Blocks the box's change signals while it is cleared and refilled, so the repopulation
        // reaches no listener.
        const QSignalBlocker block(this);
        const QString text = currentText();
        clear();
        logic_.OnSetDropDown();
        for (const auto& set : logic_.sets) {
            addItem(Q(set));
        }
        // Restores the typed text that clear() erased, as in the name-plate list box.
        setCurrentText(text);
        QComboBox::showPopup();
    }

  private:
    CPassFailLimitsDlg& logic_;
};

class PassFailLimitsWidget : public QDialog {
  public:
    PassFailLimitsWidget(CPassFailLimitsDlg& logic, QWidget* parent)
        : QDialog(parent), logic_(logic) {
        setWindowTitle("Pass/Fail Limits");
        set_ = new SetBox(logic_, this);
        registration_ = new QRadioButton("Percent Registration", this);
        error_ = new QRadioButton("Percent Error", this);
        auto* report = new QGroupBox("Report Results As:", this);
        auto* reportLayout = new QHBoxLayout(report);
        reportLayout->addWidget(registration_);
        reportLayout->addWidget(error_);

        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel("Upper Limit", this), 0, 1);
        grid->addWidget(new QLabel("Lower Limit", this), 0, 2);
        grid->addWidget(new QLabel("Weight", this), 0, 3);
        // Each row gives the field indices for its upper, lower and weight columns; -1 marks a row
        // without a weight field.
        const struct {
            const char* label;
            int upper, lower, weight;
        } rows[] = {{"Full Load", F::kFlUpper, F::kFlLower, F::kFlWeight},
                    {"Light Load", F::kLlUpper, F::kLlLower, F::kLlWeight},
                    {"Pwr Factor", F::kPfUpper, F::kPfLower, F::kPfWeight},
                    {"Element", F::kElementUpper, F::kElementLower, -1},
                    {"Demand", F::kDemandUpper, F::kDemandLower, -1}};
        // 5 is the number of entries in rows and must change along with it.
        for (int r = 0; r < 5; ++r) {
            grid->addWidget(new QLabel(rows[r].label, this), r + 1, 0);
            const int columns[3] = {rows[r].upper, rows[r].lower, rows[r].weight};
            for (int c = 0; c < 3; ++c) {
                // Negative indices get no field, so Element and Demand leave their weight cell
                // empty.
                if (columns[c] >= 0) {
                    grid->addWidget(Field(columns[c]), r + 1, c + 1);
                }
            }
        }
        // Balance goes on row 6, below the header row 0 and the five limit rows 1 to 5.
        grid->addWidget(new QLabel("Balance", this), 6, 0);
        grid->addWidget(Field(F::kBalance), 6, 1);

        auto* store = new QPushButton("&Store", this);
        auto* remove = new QPushButton("&Delete", this);
        auto* ok = new QPushButton("&OK", this);
        store->setObjectName("Store");
        remove->setObjectName("Delete");
        ok->setObjectName("OK");
        // Store and Delete go through Run, so the logic sees what is on screen, including a newly
        // typed set name, and the screen then shows the result.
        connect(store, &QPushButton::clicked, this, [this] { Run([&] { logic_.OnStore(); }); });
        connect(remove, &QPushButton::clicked, this, [this] { Run([&] { logic_.OnDelete(); }); });
        // OK skips Run and Show and simply closes the dialog.
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        // clicked is emitted only on user clicks, not by the setChecked calls in Show, so
        // refreshing never starts another handler.
        connect(registration_, &QRadioButton::clicked, this,
                [this] { Run([&] { logic_.OnPercentRegistration(); }); });
        connect(error_, &QRadioButton::clicked, this,
                [this] { Run([&] { logic_.OnPercentError(); }); });
        // textActivated fires only when the user picks an entry or presses Enter, not on
        // setCurrentText in Show, so Show cannot retrigger OnSetChosen.
        connect(set_, &QComboBox::textActivated, this, [this](const QString& text) {
            Run([&] { logic_.OnSetChosen(text.toStdString()); });
        });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        for (auto* b : {store, remove, ok}) {
            // Buttons in a QDialog are auto-default, so turning this off keeps Enter in a field or
            // the set box from pressing Store, Delete or OK.
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(set_);
        layout->addWidget(report);
        layout->addLayout(grid);
        layout->addLayout(buttons);
        // Runs after the widgets exist and before Show, which fills them from the values this call
        // sets.
        logic_.OnInitDialog();
        Show();
    }

  private:
    // Registers the edit in fields_ at index and names it "field" followed by the index, so every
    // field can be found by a stable name.
    QLineEdit* Field(int index) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString("field%1").arg(index));
        edit->setMaximumWidth(100);
        // Run and Show read every fields_ slot below kFieldCount, so each index must get a field
        // from the grid before Show first runs.
        fields_[index] = edit;
        return edit;
    }
    void Run(const std::function<void()>& handler) {
        // These copies must happen before handler, so it works on what is on screen rather than on
        // what Show last wrote.
        logic_.setName = set_->currentText().toStdString();
        for (int i = 0; i < F::kFieldCount; ++i) {
            logic_.fields[static_cast<size_t>(i)] = fields_[i]->text().toStdString();
        }
        handler();
        Show();
    }
    void Show() {
        set_->setCurrentText(Q(logic_.setName));
        for (int i = 0; i < F::kFieldCount; ++i) {
            // The logic's numbers are right-aligned with leading spaces, so a value such as "
            // 102.00" is shown as "102.00".
            fields_[i]->setText(Q(logic_.fields[static_cast<size_t>(i)]).trimmed());
        }
        // Both radios are set from the one flag, so exactly one of them is checked.
        registration_->setChecked(!logic_.percentError);
        error_->setChecked(logic_.percentError);
    }

    CPassFailLimitsDlg& logic_;
    SetBox* set_;
    QRadioButton *registration_, *error_;
    QLineEdit* fields_[F::kFieldCount] = {};
};

}  // namespace

// Returns whatever ExecModal reports for a PassFailLimitsWidget built from logic and parent.
bool ExecPassFailLimits(CPassFailLimitsDlg& logic, QWidget* parent) {
    return ExecModal<PassFailLimitsWidget>(logic, parent);
}

}  // namespace tarvex
