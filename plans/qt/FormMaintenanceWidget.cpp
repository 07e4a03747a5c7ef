/*
 * Builds the Qt window for form maintenance and mirrors its fields to and from a
 * CFormMaintenanceDlg, which holds the data and does the work. Each edit action goes through Run:
 * Take copies the widgets into the logic's fields, the logic's handler runs, and Show refills the
 * name and list combos from the logic's drop-down handlers and writes every field back. The check
 * boxes reach the logic's flags by column index: 22 come from the group boxes and 12 from the
 * source grid, in the order of kFormFlagColumns. The grid's text boxes reach its defaults in the
 * order of kFormDefaultColumns.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "plans/CFormMaintenanceDlg.h"
#include "plans/qt/PlansWidgets.h"
#include "platform/qt/ExecModal.h"
#include "platform/qt/QtText.h"

namespace tarvex {
namespace {

class FormMaintenanceWidget : public QDialog {
  public:
    // The constructor lays out the widgets and sends edit actions through Run, then calls
    // OnInitDialog and Show so the window opens with the logic's state.
    FormMaintenanceWidget(CFormMaintenanceDlg& logic, QWidget* parent)
        : QDialog(parent), logic_(logic) {
        setWindowTitle("Form Maintenance:");
        name_ = Combo("name");
        // Typing is capped at the logic's name limit, so a longer name never reaches it.
        name_->lineEdit()->setMaxLength(static_cast<int>(CFormMaintenanceDlg::kNameLimit));
        description_ = new QPlainTextEdit(this);
        description_->setObjectName("description");
        description_->setFixedHeight(56);
        formNumber_ = Edit("formNumber");
        auto* identity = new QFormLayout;
        identity->addRow("Name", name_);
        identity->addRow("Description", description_);
        identity->addRow("Form #", formNumber_);

        // The check boxes, in the order of their columns.
        const std::vector<std::pair<const char*, std::vector<const char*>>> boxes = {
            {"Energy Unit", {"WH", "VAH", "QH", "VARH"}},
            {"Meter Element", {"All", "Left", "Center", "Right", "L-Center", "C-Right", "L-Right"}},
            {"Phase Rotation", {"A-B-C", "C-B-A", "Single Phase"}},
            {"Load", {"FL", "PF", "LL", "CT"}},
            {"Test Type", {"Disk", "KYZ", "Demand", "Reference"}},
        };
        auto* checks = new QHBoxLayout;
        // flags_ gets the boxes in the order they are built: 4 + 7 + 3 + 4 + 4 = 22. That lines up
        // with the first 22 entries of kFormFlagColumns, WHOn through referenceOn, so changing a
        // label list here shifts every later column.
        for (const auto& [title, labels] : boxes) {
            auto* box = new QGroupBox(title, this);
            auto* column = new QVBoxLayout(box);
            for (const char* label : labels) {
                auto* check = new QCheckBox(label, box);
                column->addWidget(check);
                flags_.push_back(check);
            }
            column->addStretch();
            checks->addWidget(box);
        }

        // Source phase parameters: value and enable flag per phase and quantity.
        auto* source = new QGroupBox("Source Phase Parameters", this);
        auto* grid = new QGridLayout(source);
        const char* headings[4] = {"Voltage", "V Angle", "Current", "I Angle"};
        // defaultOf and flagOf give, for each heading, the index for phase A; phases B and C
        // follow at +1 and +2. For Current on phase B: default 6 + 1 = 7, defaultIb, and flag 31 +
        // 1 = 32, phaseBAmpsAbsoluteOn.
        const int defaultOf[4] = {0, 3, 6, 9};   // first default of each quantity
        const int flagOf[4] = {25, 22, 31, 28};  // its enable flag, phase A
        for (int q = 0; q < 4; ++q) {
            grid->addWidget(new QLabel(headings[q], source), 0, 1 + q);
        }
        const char* phases[3] = {"A", "B", "C"};
        // gridFlags_ spans all 34 columns so it can be indexed by column. Only 22 to 33 get a box;
        // the rest stay null and Take and Show skip them.
        gridFlags_.assign(kFormFlagColumns.size(), nullptr);
        defaults_.assign(kFormDefaultColumns.size(), nullptr);
        for (int p = 0; p < 3; ++p) {
            grid->addWidget(new QLabel(phases[p], source), 1 + p, 0);
            for (int q = 0; q < 4; ++q) {
                auto* cell = new QHBoxLayout;
                auto* enable = new QCheckBox(source);
                auto* value = new QLineEdit(source);
                value->setMaximumWidth(80);
                cell->addWidget(enable);
                cell->addWidget(value);
                grid->addLayout(cell, 1 + p, 1 + q);
                gridFlags_[static_cast<size_t>(flagOf[q] + p)] = enable;
                defaults_[static_cast<size_t>(defaultOf[q] + p)] = value;
            }
        }

        grid->setRowStretch(4, 1);  // the cells stay together at the top
        c_ = Edit("c");
        kh_ = Edit("kh");
        phases_ = Edit("phases");
        stators_ = Edit("stators");
        wires_ = Edit("wires");
        auto* wiring = new QFormLayout;
        wiring->addRow("C", c_);
        wiring->addRow("Kh", kh_);
        wiring->addRow("Phases", phases_);
        wiring->addRow("Stators", stators_);
        wiring->addRow("Wires", wires_);

        auto* lists = new QFormLayout;
        const char* listNames[3] = {"amps", "K(h)", "volts"};
        for (int i = 0; i < 3; ++i) {
            // The label and the List value are paired by the loop index, so listNames has to
            // follow the order of that enum.
            const auto list = static_cast<CFormMaintenanceDlg::List>(i);
            auto* combo = Combo(listNames[i]);
            lists_[i] = combo;
            auto* add = new QPushButton("+", this);
            auto* remove = new QPushButton("-", this);
            add->setObjectName(QString(listNames[i]) + "+");
            remove->setObjectName(QString(listNames[i]) + "-");
            for (auto* b : {add, remove}) {
                b->setFixedWidth(28);
                b->setAutoDefault(false);
            }
            // list is captured by value, so each button keeps its own list after the loop ends.
            connect(add, &QPushButton::clicked, this,
                    [this, list] { Run([&] { logic_.OnAdd(list); }); });
            connect(remove, &QPushButton::clicked, this,
                    [this, list] { Run([&] { logic_.OnRemove(list); }); });
            auto* row = new QHBoxLayout;
            row->addWidget(combo, 1);
            row->addWidget(add);
            row->addWidget(remove);
            lists->addRow(listNames[i], row);
        }

        auto* store = Button("&Store");
        auto* remove = Button("&Delete");
        auto* exit = Button("E&xit");
        auto* help = Button("&Help");
        connect(store, &QPushButton::clicked, this, [this] { Run([&] { logic_.OnStore(); }); });
        connect(remove, &QPushButton::clicked, this, [this] { Run([&] { logic_.OnDelete(); }); });
        // Exit connects to reject, which this class overrides, so both Exit and the Escape key ask
        // OnExit first.
        connect(exit, &QPushButton::clicked, this, &QDialog::reject);
        // Help bypasses Run, so no fields are taken or shown again around it.
        connect(help, &QPushButton::clicked, this, [this] { logic_.OnHelp(); });
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(help);
        buttons->addStretch();
        for (auto* b : {store, remove, exit}) {
            buttons->addWidget(b);
        }

        auto* middle = new QHBoxLayout;
        middle->addWidget(source, 1);
        auto* side = new QVBoxLayout;
        side->addLayout(wiring);
        side->addLayout(lists);
        middle->addLayout(side);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(identity);
        layout->addLayout(checks);
        layout->addLayout(middle);
        layout->addLayout(buttons);

        // The Name: a pick or leaving the field loads or creates the form.
        connect(name_, &QComboBox::textActivated, this, [this](const QString& text) {
            Run([&] { logic_.OnNameChosen(text.toStdString()); });
        });
        connect(name_->lineEdit(), &QLineEdit::editingFinished, this,
                [this] { Run([&] { logic_.OnNameFocusLost(); }); });
        // OnInitDialog runs before the first Show, so the combos and fields start from the logic's
        // initial state.
        logic_.OnInitDialog();
        Show();
    }

    // Take comes first so OnExit judges the fields as they stand. When OnExit returns false, the
    // window stays open.
    void reject() override {
        Take();
        if (logic_.OnExit()) {
            QDialog::reject();
        }
    }

  protected:
    // Each time the window is shown, the focus goes to Name once the base class has handled the
    // event.
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        name_->setFocus();
    }

  private:
    // The combos are editable with NoInsert, so typed text never becomes an item and the list
    // shows only what the logic's drop-down handler supplies.
    QComboBox* Combo(const char* objectName) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(objectName);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumContentsLength(12);
        return combo;
    }
    QLineEdit* Edit(const char* objectName) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(objectName);
        return edit;
    }
    // The object name is the label without its mnemonic mark, so "E&xit" gives "Exit".
    // Auto-default is off so that Enter in a field does not press a button.
    QPushButton* Button(const char* text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString(text).remove('&'));
        button->setAutoDefault(false);
        return button;
    }

    // Every edit handler runs as Take, handler, Show, so the logic sees the widgets' current text
    // and the window shows whatever the handler changed.
    void Run(const std::function<void()>& handler) {
        if (running_) {
            return;  // a box of the handler moved the focus: no second handler
        }
        running_ = true;
        Take();
        handler();
        Show();
        running_ = false;
    }

    // The group-box loop writes flags 0 to 21, then the grid loop writes only the columns that
    // have a box, so the two loops never touch the same flag.
    void Take() {
        logic_.name = name_->currentText().toStdString();
        logic_.description = description_->toPlainText().toStdString();
        logic_.formNumber = formNumber_->text().toStdString();
        logic_.c = c_->text().toStdString();
        logic_.kh = kh_->text().toStdString();
        logic_.phases = phases_->text().toStdString();
        logic_.stators = stators_->text().toStdString();
        logic_.wires = wires_->text().toStdString();
        for (size_t i = 0; i < flags_.size(); ++i) {
            logic_.flags[i] = flags_[i]->isChecked();
        }
        for (size_t i = 0; i < gridFlags_.size(); ++i) {
            if (gridFlags_[i] != nullptr) {
                logic_.flags[i] = gridFlags_[i]->isChecked();
            }
        }
        for (size_t i = 0; i < defaults_.size(); ++i) {
            logic_.defaults[i] = defaults_[i]->text().toStdString();
        }
        // For each list only the current text is taken, not its items.
        for (int i = 0; i < 3; ++i) {
            logic_.values[static_cast<size_t>(i)] = lists_[i]->currentText().toStdString();
        }
    }

    // The Name combo's signals are blocked while it is cleared and refilled. The names come fresh
    // from OnNameDropDown on each call, then the logic's name is set back as the text, even when
    // it is not one of the items.
    void Show() {
        const QSignalBlocker block(name_);
        name_->clear();
        logic_.OnNameDropDown();
        for (const auto& n : logic_.names) {
            name_->addItem(Q(n));
        }
        name_->setCurrentText(Q(logic_.name));
        description_->setPlainText(Q(logic_.description));
        formNumber_->setText(Q(logic_.formNumber));
        c_->setText(Q(logic_.c));
        kh_->setText(Q(logic_.kh));
        phases_->setText(Q(logic_.phases));
        stators_->setText(Q(logic_.stators));
        wires_->setText(Q(logic_.wires));
        for (size_t i = 0; i < flags_.size(); ++i) {
            flags_[i]->setChecked(logic_.flags[i]);
        }
        for (size_t i = 0; i < gridFlags_.size(); ++i) {
            if (gridFlags_[i] != nullptr) {
                gridFlags_[i]->setChecked(logic_.flags[i]);
            }
        }
        for (size_t i = 0; i < defaults_.size(); ++i) {
            defaults_[i]->setText(Q(logic_.defaults[i]));
        }
        // Each list combo is refilled from OnListDropDown with its signals blocked, then given the
        // logic's current value for that list.
        for (int i = 0; i < 3; ++i) {
            const QSignalBlocker blockList(lists_[i]);
            lists_[i]->clear();
            logic_.OnListDropDown(static_cast<CFormMaintenanceDlg::List>(i));
            for (const auto& entry : logic_.lists[static_cast<size_t>(i)]) {
                lists_[i]->addItem(Q(entry));
            }
            lists_[i]->setCurrentText(Q(logic_.values[static_cast<size_t>(i)]));
        }
    }

    CFormMaintenanceDlg& logic_;
    QComboBox* name_;
    QPlainTextEdit* description_;
    QLineEdit *formNumber_, *c_, *kh_, *phases_, *stators_, *wires_;
    std::vector<QCheckBox*> flags_;      // the boxes of the first 22 columns
    std::vector<QCheckBox*> gridFlags_;  // the grid's enable flags, by column
    // The grid's text boxes, by default column; all 12 are filled.
    std::vector<QLineEdit*> defaults_;
    // Combos of the amps, K(h) and volts lists, indexed by the List value.
    QComboBox* lists_[3];
    // Set only while Run executes a handler; Run checks it first and returns at once when it is
    // set.
    bool running_ = false;
};

}  // namespace

bool ExecFormMaintenance(CFormMaintenanceDlg& logic, QWidget* parent) {
    return ExecModal<FormMaintenanceWidget>(logic, parent);
}

}  // namespace tarvex
