/*
 * Builds a modal dialog that edits the meter name-plate values held by a CNamePlateDlg object. The
 * constructor calls the logic's OnInitDialog first, then shows form, phases, wires and stators as
 * framed read-only labels, one editable ListBox per list prefilled from logic.values, and a line
 * edit for the dwell time. Each ListBox fetches its entries from the logic every time its popup
 * opens. OK copies every box and the dwell back into the logic and closes only when OnOK returns
 * true, while Cancel closes without copying anything. ExecNamePlate runs the dialog through
 * ExecModal.
 */
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "plans/CNamePlateDlg.h"
#include "plans/qt/PlansWidgets.h"
#include "platform/qt/ExecModal.h"
#include "platform/qt/QtText.h"

namespace tarvex {
namespace {

// An editable list filled from the logic when it opens.
class ListBox : public QComboBox {
  public:
    // The box keeps a reference to the logic, so the logic must outlive it; list picks which entry
    // of logic.lists this box reads.
    ListBox(CNamePlateDlg& logic, CNamePlateDlg::List list, QWidget* parent)
        : QComboBox(parent), logic_(logic), list_(list) {
        setEditable(true);
        // With NoInsert, pressing Enter does not add the typed text as an entry; the text stays
        // only as the current text, which is what OK reads.
        setInsertPolicy(QComboBox::NoInsert);
        setMinimumContentsLength(14);
    }
    void showPopup() override {
        // clear() also empties an editable box's text, so the typed text is saved here and
        // restored after refilling; otherwise opening the list would lose it.
        const QString text = currentText();
        clear();
        // The entries are read only after this call, so the list reflects the logic's state each
        // time it opens.
        logic_.OnListDropDown(list_);
        for (const auto& entry : logic_.lists[static_cast<size_t>(list_)]) {
            addItem(Q(entry));
        }
        setCurrentText(text);
        QComboBox::showPopup();
    }

  private:
    CNamePlateDlg& logic_;
    CNamePlateDlg::List list_;
};

class NamePlateWidget : public QDialog {
  public:
    NamePlateWidget(CNamePlateDlg& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
        setWindowTitle("Meter Name Plate Information");
        // This runs before any widget is built, because the labels and boxes below read formName,
        // phases, values and dwell from the logic.
        logic_.OnInitDialog();
        // labels and names are indexed by List value, so both arrays must stay in the same order
        // as the List enumerators, with kListCount entries each.
        const char* labels[CNamePlateDlg::kListCount] = {
            "Mtr K(h)", "Volts:", "Test Amps:", "Manufacturer:", "Type/Model",
            "Class:",   "Dials:", "Rr:",        "Kr:",           "PKh:"};
        const char* names[CNamePlateDlg::kListCount] = {
            "mtrh",  "volts", "amps", "manufacturer", "typeModel",
            "class", "dials", "rr",   "kr",           "pkh"};
        auto* grid = new QGridLayout;
        auto* shown = new QFormLayout;
        shown->addRow("Form", Fixed(logic_.formName));
        shown->addRow("Ph:", Fixed(logic_.phases));
        shown->addRow("Wire:", Fixed(logic_.wires));
        shown->addRow("Stators:", Fixed(logic_.stators));
        for (int i = 0; i < CNamePlateDlg::kListCount; ++i) {
            auto* box = new ListBox(logic_, static_cast<CNamePlateDlg::List>(i), this);
            box->setObjectName(names[i]);
            box->setCurrentText(Q(logic_.values[static_cast<size_t>(i)]));
            boxes_[i] = box;
            grid->addWidget(new QLabel(labels[i], this), i, 0);
            grid->addWidget(box, i, 1);
        }
        dwell_ = new QLineEdit(Q(logic_.dwell), this);
        dwell_->setObjectName("dwell");
        // Dwell takes the grid row just after the last list, row kListCount.
        grid->addWidget(new QLabel("Dwell Time:", this), CNamePlateDlg::kListCount, 0);
        grid->addWidget(dwell_, CNamePlateDlg::kListCount, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        // Typed text that is not among the entries is copied too; if OnOK refuses, the dialog
        // stays open with the edits, which the logic already holds.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            for (int i = 0; i < CNamePlateDlg::kListCount; ++i) {
                logic_.values[static_cast<size_t>(i)] = boxes_[i]->currentText().toStdString();
            }
            logic_.dwell = dwell_->text().toStdString();
            if (logic_.OnOK()) {
                accept();
            }
        });
        // Cancel copies nothing back into the logic.
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(shown);
        layout->addLayout(grid);
        layout->addWidget(buttons);
    }

  private:
    // Framed label for values the dialog shows but does not edit.
    QLabel* Fixed(const std::string& text) {
        auto* label = new QLabel(Q(text), this);
        label->setFrameShape(QFrame::StyledPanel);
        return label;
    }

    CNamePlateDlg& logic_;
    // Every slot is filled in the constructor loop before OK can fire.
    QComboBox* boxes_[CNamePlateDlg::kListCount];
    QLineEdit* dwell_;
};

}  // namespace

// Returns whatever ExecModal reports for a NamePlateWidget built from logic and parent.
bool ExecNamePlate(CNamePlateDlg& logic, QWidget* parent) {
    return ExecModal<NamePlateWidget>(logic, parent);
}

}  // namespace tarvex
