/*
 * Builds the Qt windows for the three calibration dialogs and drives the logic objects behind
 * them. Each window copies its fields into the logic before a handler runs (Pull), and copies the
 * logic's state back into the widgets (Push). The maintenance window does both around every
 * handler; the reference correction window only pulls, before Update. The run window routes its
 * clicks and serial characters through an EventGate whose drain is posted on the runtime, and
 * repaints when the logic asks or before a pause. The Exec functions show a window modally over
 * `parent`.
 */
#include "calibration/qt/CalibrationWidgets.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "calibration/CCalibrationRunDlg.h"
#include "calibration/CCalibrationSetDlg.h"
#include "calibration/CRefCorrectionDlg.h"
#include "platform/TextUtil.h"
#include "platform/qt/ExecModal.h"
#include "platform/qt/QtText.h"
#include "platform/qt/RefillingCombo.h"
#include "serial/CommPortLink.h"
#include "serial/EventGate.h"
#include "serial/qt/QtScreenRuntime.h"

namespace tarvex {
namespace {

// Buttons are neither default nor auto-default. The object name drops the "&" mnemonic, so
// "C&reate" is named "Create".
QPushButton* Button(QWidget* parent, const char* text) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setObjectName(QString(text).remove('&'));
    return button;
}

// The WH and VAR choice.
struct EnergyChoice {
    QRadioButton* wh;
    QRadioButton* var;
    QGroupBox* box;
    // WH starts checked, matching the maintenance logic's starting energy.
    EnergyChoice(QWidget* parent) {
        box = new QGroupBox("Energy", parent);
        wh = new QRadioButton("WH", box);
        var = new QRadioButton("VAR", box);
        wh->setObjectName("WH");
        var->setObjectName("VAR");
        wh->setChecked(true);
        auto* layout = new QHBoxLayout(box);
        layout->addWidget(wh);
        layout->addWidget(var);
    }
    // Called from Push, so the radio buttons also follow energy changes the logic makes itself.
    void Show(const std::string& energy) {
        wh->setChecked(energy == "WH");
        var->setChecked(energy == "VAR");
    }
};

// ---- "Calibration Maintenance"

class CalibrationSetWidget : public QDialog {
  public:
    using List = CCalibrationSetDlg::List;

    // The constructor ends with OnInitDialog and Push, so the window opens showing the logic's
    // starting state.
    CalibrationSetWidget(CCalibrationSetDlg& logic, QWidget* parent)
        : QDialog(parent), logic_(logic), energy_(this) {
        setObjectName("Calibration Maintenance");
        setWindowTitle("Calibration Maintenance");
        // The refill function runs the logic's drop-down handler and returns the list that handler
        // filled.
        title_ = Combo("testName", [this] {
            logic_.OnTitleDropDown();
            return logic_.titles;
        });
        // Picking a title runs OnTitleSelected with the chosen text; Run pulls the typed fields
        // first and pushes the results back.
        connect(title_, &QComboBox::textActivated, this,
                [this](const QString& text) { Run([&] { logic_.OnTitleSelected(S(text)); }); });
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel("Test Name", this), 0, 0);
        grid->addWidget(title_, 1, 0);
        grid->addLayout(
            PlusMinus([this] { logic_.OnAddSet(); }, [this] { logic_.OnDeleteSet(); }, "Set"), 2,
            0);
        // The three value lists take grid columns 1 to 3. Their combos sit in `boxes_` by List
        // value, which Pull and Push index as 0 angle, 1 voltage, 2 current.
        const std::pair<List, const char*> lists[] = {
            {List::Angle, "Phase Angle"}, {List::Voltage, "Voltage"}, {List::Current, "Current"}};
        int column = 1;
        for (const auto& [list, label] : lists) {
            // `list` is copied into each lambda, so every combo and button keeps its own list.
            auto* box = Combo(label, [this, list = list] {
                logic_.OnValuesDropDown(list);
                return list == List::Angle     ? logic_.angles
                       : list == List::Voltage ? logic_.voltages
                                               : logic_.currents;
            });
            boxes_[static_cast<int>(list)] = box;
            grid->addWidget(new QLabel(label, this), 0, column);
            grid->addWidget(box, 1, column);
            grid->addLayout(PlusMinus([this, list = list] { logic_.OnAddValue(list); },
                                      [this, list = list] { logic_.OnRemoveValue(list); }, label),
                            2, column);
            ++column;
        }
        connect(energy_.wh, &QRadioButton::clicked, this,
                [this] { Run([&] { logic_.OnEnergy("WH"); }); });
        connect(energy_.var, &QRadioButton::clicked, this,
                [this] { Run([&] { logic_.OnEnergy("VAR"); }); });
        auto* create = Button(this, "C&reate");
        auto* cancel = Button(this, "&Cancel");
        // The window closes only when OnCreate reports the grid made; otherwise it stays open with
        // the logic's state pushed back.
        connect(create, &QPushButton::clicked, this, [this] {
            bool made = false;
            Run([&] { made = logic_.OnCreate(); });
            if (made) {
                accept();
            }
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(energy_.box);
        buttons->addStretch();
        buttons->addWidget(create);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addLayout(buttons);
        logic_.OnInitDialog();
        Push();
    }

  protected:
    // Enter in a box never creates a grid: only the button does.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            return;
        }
        QDialog::keyPressEvent(event);
    }

  private:
    // Editable with NoInsert: typed text stays as the current text for Pull and is never added to
    // the drop-down list.
    RefillingCombo* Combo(const char* name, std::function<std::vector<std::string>()> refill) {
        auto* box = new RefillingCombo(std::move(refill), this);
        box->setObjectName(name);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumContentsLength(10);
        return box;
    }
    // The + and - buttons run their handlers through Run. Their object names carry the list's
    // label, as in "add Voltage".
    QHBoxLayout* PlusMinus(std::function<void()> add, std::function<void()> remove,
                           const QString& name) {
        auto* plus = new QPushButton("+", this);
        auto* minus = new QPushButton("-", this);
        plus->setObjectName("add " + name);
        minus->setObjectName("remove " + name);
        for (auto* b : {plus, minus}) {
            b->setAutoDefault(false);
            b->setMaximumWidth(40);
        }
        connect(plus, &QPushButton::clicked, this, [this, add] { Run(add); });
        connect(minus, &QPushButton::clicked, this, [this, remove] { Run(remove); });
        auto* row = new QHBoxLayout;
        row->addWidget(plus);
        row->addWidget(minus);
        row->addStretch();
        return row;
    }
    // Takes the visible text of each combo, typed or chosen. Energy is not pulled: the radio
    // buttons reach the logic only through OnEnergy.
    void Pull() {
        logic_.title = S(title_->currentText());
        logic_.angle = S(boxes_[0]->currentText());
        logic_.voltage = S(boxes_[1]->currentText());
        logic_.current = S(boxes_[2]->currentText());
    }
    // Writes back every field a handler may have changed, including cleared or replaced typed
    // values.
    void Push() {
        title_->setCurrentText(Q(logic_.title));
        boxes_[0]->setCurrentText(Q(logic_.angle));
        boxes_[1]->setCurrentText(Q(logic_.voltage));
        boxes_[2]->setCurrentText(Q(logic_.current));
        energy_.Show(logic_.energy);
    }
    // Every handler sees the current typed text, and the window then shows its results.
    void Run(const std::function<void()>& handler) {
        Pull();
        handler();
        Push();
    }

    CCalibrationSetDlg& logic_;
    EnergyChoice energy_;
    RefillingCombo* title_;
    RefillingCombo* boxes_[3] = {};
};

// ---- "Reference Correction"

class RefCorrectionWidget : public QDialog {
  public:
    RefCorrectionWidget(CRefCorrectionDlg& logic, QWidget* parent)
        : QDialog(parent), logic_(logic) {
        setObjectName("Reference Correction");
        setWindowTitle("Reference Correction");
        // OnInitDialog runs before the combos are built, because their entries are the lists it
        // fills from the set's rows.
        logic_.OnInitDialog();
        auto* form = new QFormLayout;
        const std::pair<const char*, const std::vector<std::string>*> lists[] = {
            {"Energy", &logic_.energies},
            {"Phase", &logic_.phases},
            {"Voltage", &logic_.voltages},
            {"Amps", &logic_.currents},
            {"Phase Angle", &logic_.angles}};
        int i = 0;
        for (const auto& [label, entries] : lists) {
            auto* box = new QComboBox(this);
            box->setObjectName(label);
            // Index 0 is the empty item, which the logic reads as no selection for that field.
            box->addItem("");  // no selection
            for (const auto& entry : *entries) {
                box->addItem(Q(entry));
            }
            form->addRow(label, box);
            boxes_[i++] = box;
        }
        correction_ = new QLineEdit(this);
        correction_->setObjectName("Ref. Correction");
        form->addRow("Ref. Correction", correction_);
        auto* update = Button(this, "Update");
        auto* exit = Button(this, "Exit");
        // Update copies all five combo texts and the correction into the logic, in the order of
        // `fields`, which matches `lists` above. The window stays open whatever OnUpdate returns.
        connect(update, &QPushButton::clicked, this, [this] {
            std::string* fields[] = {&logic_.energy, &logic_.phase, &logic_.voltage, &logic_.amps,
                                     &logic_.angle};
            for (int b = 0; b < 5; ++b) {
                *fields[b] = S(boxes_[b]->currentText());
            }
            logic_.correction = S(correction_->text());
            logic_.OnUpdate();
        });
        // Exit closes the window without updating.
        connect(exit, &QPushButton::clicked, this, &QDialog::accept);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(update);
        buttons->addWidget(exit);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addLayout(buttons);
    }

  private:
    CRefCorrectionDlg& logic_;
    QComboBox* boxes_[5] = {};
    QLineEdit* correction_;
};

// ---- "Run Calibration Test"

class CalibrationRunWidget : public QDialog {
  public:
    // `gate_` gets four handlers: serial characters go to OnCommChar, the int handler does
    // nothing, one repaints, and one posts the gate's drain on the runtime.
    CalibrationRunWidget(CCalibrationRunDlg& logic, QWidget* parent)
        : QDialog(parent),
          logic_(logic),
          energy_(this),
          gate_(EventGate::Handlers{[this](unsigned char c) { logic_.OnCommChar(c); }, [](int) {},
                                    [this] { Push(); },
                                    [this] { runtime_.Post([this] { gate_.Drain(); }); }}),
          runtime_(gate_),
          link_(gate_, [this](std::function<void()> work) { runtime_.Post(std::move(work)); }) {
        setObjectName("Run Calibration Test");
        setWindowTitle("Run Calibration Test");
        Build();
        // The logic gets the serial link and runtime and may ask for a repaint through
        // refreshView. The window is also repainted before each pause, and OnInitDialog is queued
        // through the gate like any click.
        logic_.Attach(link_, runtime_);
        logic_.refreshView = [this] { Push(); };
        runtime_.beforePause = [this] { Push(); };
        gate_.Click([this] { logic_.OnInitDialog(); });
    }
    // refreshView is cleared so the logic cannot repaint a destroyed window.
    ~CalibrationRunWidget() override { logic_.refreshView = nullptr; }

  protected:
    // Escape goes through Close, so it too is ignored while a run has the controls disabled.
    void reject() override { Close(); }
    void closeEvent(QCloseEvent* event) override {
        // A window close before Close has run is turned into Close; if Close refuses, the window
        // stays open.
        if (!closed_) {
            event->ignore();
            Close();
            return;
        }
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            return;  // Enter in Ref. Ke or Seconds only leaves the field
        }
        QDialog::keyPressEvent(event);
    }

  private:
    void Build() {
        title_ = new RefillingCombo(
            [this] {
                logic_.OnTitleDropDown();
                return logic_.titles;
            },
            this);
        title_->setObjectName("Test Name");
        title_->setMinimumContentsLength(16);
        // The title text is captured at activation and handed to the logic through the gate.
        connect(title_, &QComboBox::textActivated, this, [this](const QString& text) {
            Click([this, t = S(text)] { logic_.OnTitleSelected(t); });
        });
        ke_ = new QLineEdit(this);
        ke_->setObjectName("Ref. Ke");
        connect(ke_, &QLineEdit::editingFinished, this, [this] {
            // editingFinished also fires when focus leaves without an edit, so only a modified Ke
            // reaches the logic. The flag is cleared so that one edit is handled once.
            if (ke_->isModified()) {
                ke_->setModified(false);
                Click([this] { logic_.OnKeFocusLost(); });
            }
        });
        seconds_ = new QLineEdit(this);
        seconds_->setObjectName("Seconds");
        auto* fields = new QHBoxLayout;
        fields->addWidget(new QLabel("Test Name:", this));
        fields->addWidget(title_, 2);
        fields->addWidget(new QLabel("Ref. Ke", this));
        fields->addWidget(ke_, 1);
        fields->addWidget(new QLabel("Seconds:", this));
        fields->addWidget(seconds_, 1);
        fields->addWidget(energy_.box);
        connect(energy_.wh, &QRadioButton::clicked, this,
                [this] { Click([this] { logic_.OnEnergy("WH"); }); });
        connect(energy_.var, &QRadioButton::clicked, this,
                [this] { Click([this] { logic_.OnEnergy("VAR"); }); });

        list_ = new QTreeWidget(this);
        list_->setObjectName("points");
        list_->setRootIsDecorated(false);
        // The column headers follow the field order of RowText.
        list_->setHeaderLabels({"Energy", "Phase", "Phase Angle", "Voltage", "Current",
                                "Ref Correction", "Correction"});
        list_->header()->setSectionResizeMode(QHeaderView::Stretch);
        list_->setMinimumSize(760, 300);
        connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
            // The row index is taken at click time and passed to OnRowSelected through the gate.
            const int row = list_->indexOfTopLevelItem(item);
            Click([this, row] { logic_.OnRowSelected(row); });
        });

        progress_ = new QProgressBar(this);
        progress_->setObjectName("progress");
        progress_->setTextVisible(false);
        count_ = new QLabel("0", this);
        count_->setObjectName("count");
        count_->setMinimumWidth(40);
        timeLeft_ = new QLabel(this);
        timeLeft_->setObjectName("timeLeft");
        auto* status = new QHBoxLayout;
        status->addWidget(progress_, 1);
        status->addWidget(count_);
        status->addWidget(new QLabel("Time Left:", this));
        status->addWidget(timeLeft_);

        auto* buttons = new QHBoxLayout;
        // Every action button goes through Click, so the logic sees the current Ke and seconds.
        const std::pair<const char*, std::function<void()>> actions[] = {
            {"&Start", [this] { logic_.OnStart(); }},
            {"Sto&p", [this] { logic_.OnStop(); }},
            {"S&tore", [this] { logic_.OnStore(); }},
            {"&Create", [this] { logic_.OnCreate(); }},
            {"Ref Corr.", [this] { logic_.OnRefCorr(); }},
            {"Import", [this] { logic_.OnImport(); }},
            {"Export", [this] { logic_.OnExport(); }},
        };
        for (const auto& [text, action] : actions) {
            auto* button = Button(this, text);
            connect(button, &QPushButton::clicked, this,
                    [this, action = action] { Click(action); });
            buttons->addWidget(button);
            // Stop is kept out of `others_`, so it stays enabled during a run while the other
            // buttons are disabled.
            if (QString(text) != "Sto&p") {
                others_.push_back(button);
            }
        }
        buttons->addStretch();
        ok_ = Button(this, "&OK");
        connect(ok_, &QPushButton::clicked, this, [this] { Close(); });
        buttons->addWidget(ok_);
        others_.push_back(ok_);

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(fields);
        layout->addWidget(list_);
        layout->addLayout(status);
        layout->addLayout(buttons);
    }

    // The handler is queued on the gate with Pull ahead of it. No Push follows, unlike Run in the
    // maintenance window; repainting is left to refreshView and the gate's handlers.
    void Click(std::function<void()> handler) {
        gate_.Click([this, handler = std::move(handler)] {
            Pull();
            handler();
        });
    }

    // "&OK": the line is given up; a run going on is not left behind.
    void Close() {
        // Refused while a run has the controls disabled, and after the first close.
        if (!logic_.controlsEnabled || closed_) {
            return;
        }
        gate_.Click([this] { logic_.OnOK(); });
        gate_.Clear();
        // closed_ is set before accept, so the closeEvent that follows is let through.
        closed_ = true;
        accept();
    }

    void Pull() {
        logic_.ke = S(ke_->text());
        logic_.seconds = S(seconds_->text());
    }

    void Push() {
        // Ke is not overwritten while the operator is editing it.
        if (!ke_->hasFocus() || !ke_->isModified()) {
            ke_->setText(Q(logic_.ke));
        }
        // The title combo holds only the logic's title; signals are blocked while it is refilled.
        if (title_->currentText() != Q(logic_.title)) {
            const QSignalBlocker block(title_);
            title_->clear();
            title_->addItem(Q(logic_.title));
        }
        energy_.Show(logic_.energy);
        // The list is rebuilt only when the rows differ from those last shown, so the frequent
        // repaints of a run leave it alone until a row's text changes.
        if (list_->topLevelItemCount() != static_cast<int>(logic_.rows.size()) || RowsChanged()) {
            list_->clear();
            for (const auto& row : logic_.rows) {
                QStringList columns;
                // Each row text is split on the "\t\t" that RowText writes and trimmed, which
                // drops the leading spaces.
                for (const auto& part : QString::fromStdString(row).split("\t\t")) {
                    columns << part.trimmed();
                }
                list_->addTopLevelItem(new QTreeWidgetItem(columns));
            }
            shown_ = logic_.rows;
        }
        if (logic_.selected >= 0 && logic_.selected < list_->topLevelItemCount()) {
            list_->setCurrentItem(list_->topLevelItem(logic_.selected));
        }
        progress_->setMaximum(static_cast<int>(logic_.progressEnd));
        // The bar is capped at progressEnd, while the count beside it shows the raw progress.
        progress_->setValue(static_cast<int>(std::min(logic_.progress, logic_.progressEnd)));
        count_->setText(QString::number(logic_.progress));
        timeLeft_->setText(Q(logic_.timeLeft));
        // During a run, every control but Stop is disabled.
        for (auto* widget : others_) {
            widget->setEnabled(logic_.controlsEnabled);
        }
        for (QWidget* widget : {static_cast<QWidget*>(title_), static_cast<QWidget*>(ke_),
                                static_cast<QWidget*>(seconds_), static_cast<QWidget*>(energy_.box),
                                static_cast<QWidget*>(list_)}) {
            widget->setEnabled(logic_.controlsEnabled);
        }
    }
    bool RowsChanged() const { return shown_ != logic_.rows; }

    CCalibrationRunDlg& logic_;
    EnergyChoice energy_;
    EventGate gate_;
    QtScreenRuntime runtime_;
    CommPortLink link_;  // after the runtime: gone before its posted calls are
    RefillingCombo* title_ = nullptr;
    QLineEdit* ke_ = nullptr;
    QLineEdit* seconds_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* timeLeft_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::vector<QWidget*> others_;
    std::vector<std::string> shown_;
    bool closed_ = false;
};

}  // namespace

bool ExecCalibrationRun(CCalibrationRunDlg& logic, QWidget* parent) {
    return ExecModal<CalibrationRunWidget>(logic, parent);
}
bool ExecCalibrationSet(CCalibrationSetDlg& logic, QWidget* parent) {
    return ExecModal<CalibrationSetWidget>(logic, parent);
}
bool ExecRefCorrection(CRefCorrectionDlg& logic, QWidget* parent) {
    return ExecModal<RefCorrectionWidget>(logic, parent);
}

}  // namespace tarvex
